#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include "model/TranscriptionTask.h"

class Preference;
class TranslationViewModel;

// Measures a picked file and makes its task: file type, size and length. Runs
// off the main thread; a file whose length cannot be read is unsupported.
TranscriptionTask makeTaskRecord(const QUrl &fileURL);

// Turns picked files into tasks: each is measured off the main thread, added at
// the end of the list and, when supported, queued in the default language.
class MediaIntake : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingFile READ isLoadingFile NOTIFY isLoadingFileChanged)

public:
    MediaIntake(TranslationViewModel *model, Preference *preference, QObject *parent = nullptr);

    bool isLoadingFile() const { return m_isLoadingFile; }

    // The file dialog's result: its first file is loaded.
    Q_INVOKABLE void importFiles(const QList<QUrl> &urls);
    // The file dialog failed.
    Q_INVOKABLE void importFailed(const QString &error);
    // Files dropped or named on the command line, each loaded on its own.
    Q_INVOKABLE void loadFiles(const QList<QUrl> &urls);

    void loadPickedFile(const QUrl &url);

Q_SIGNALS:
    void isLoadingFileChanged();
    // A picked file became a task (queued when supported).
    void taskAdded(const TranscriptionTask &task);

private:
    void setLoadingFile(bool loading);

    TranslationViewModel *m_model;
    Preference *m_preference;
    bool m_isLoadingFile = false;
};
