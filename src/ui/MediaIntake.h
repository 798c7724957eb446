#pragma once

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QUrl>

#include "model/TranscriptionTask.h"

class Preference;
class TaskStore;
class TranscriptionQueue;

// Turns picked files into tasks: each is measured off the main thread, added at
// the end of the list in the order given and, when supported, queued in the
// default language. Saved transcriptions (`json`) come in as finished tasks,
// with their recording when it lies beside them. Owns the thread that
// measures; pending measurements are dropped and the thread joined when the
// intake goes.
class MediaIntake : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingFile READ isLoadingFile NOTIFY isLoadingFileChanged)

public:
    MediaIntake(TaskStore *store, TranscriptionQueue *queue, Preference *preference, QObject *parent = nullptr);
    ~MediaIntake() override;

    bool isLoadingFile() const { return m_pending > 0; }

    // The file dialog's result: every file chosen is loaded, in the order given.
    Q_INVOKABLE void importFiles(const QList<QUrl> &urls);
    // The file dialog failed.
    Q_INVOKABLE void importFailed(const QString &error);
    // Files dropped or named on the command line, each loaded on its own.
    Q_INVOKABLE void loadFiles(const QList<QUrl> &urls);

    void loadPickedFile(const QUrl &url);
    // One file of the dialog's: access to it first.
    void importFile(const QUrl &url);
    // A saved transcription becomes a finished task.
    void loadTranscription(const QUrl &url);
    static bool isTranscriptionFile(const QUrl &url);

Q_SIGNALS:
    void isLoadingFileChanged();
    // A picked file became a task (queued when supported).
    void taskAdded(const TranscriptionTask &task);
    // A saved transcription could not be read.
    void transcriptionRefused(const QString &fileName, const QString &reason);

private:
    void taskMade(const TranscriptionTask &task);
    void begin();
    void end();

    TaskStore *m_store;
    TranscriptionQueue *m_queue;
    Preference *m_preference;
    int m_pending = 0;
    // One thread: files are measured, and so listed, in the order given.
    QThreadPool m_measuring;
};
