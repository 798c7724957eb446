#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <thread>

#include "model/Transcription.h"

class TaskStore;
class TranscriptionLibrary;

// The export of several finished transcriptions into one folder, in the
// formats chosen, by the command-line tool's rules (OutputFormats,
// OutputPlan): the same files, base names shortened to fit the folder, and
// two transcriptions that would write the same file refused before anything
// is written. Transcriptions the store no longer holds are read back from
// the library first. The files are written on a thread this object owns,
// each through FileWriter; a file that cannot be written is reported with
// its transcription, and the others are written all the same.
class BatchExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.batchExport is the main screen's export of several transcriptions.")
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    // One line a transcription that could not be written whole, and why.
    Q_PROPERTY(QStringList problems READ problems NOTIFY finished)
    // "3 transcriptions exported to /home/ann/Export." and the like; empty before the first export.
    Q_PROPERTY(QString summary READ summary NOTIFY finished)
    // The formats offered, in order (OutputFormats::known), with their labels.
    Q_PROPERTY(QStringList formats READ formats CONSTANT)
    Q_PROPERTY(QStringList formatLabels READ formatLabels CONSTANT)
    Q_PROPERTY(QUrl defaultFolder READ defaultFolder CONSTANT)

public:
    BatchExport(TaskStore *store, TranscriptionLibrary *library, QObject *parent = nullptr);
    // Stops the writing thread between two files and joins it.
    ~BatchExport() override;

    bool isRunning() const { return m_running; }
    QStringList problems() const { return m_problems; }
    QString summary() const { return m_summary; }
    static QStringList formats();
    static QStringList formatLabels();
    static QUrl defaultFolder();

    // Writes the finished tasks among `taskIds` in `formats` (names of
    // OutputFormats::known) into `folder`; one export at a time.
    Q_INVOKABLE void start(const QStringList &taskIds, const QStringList &formats, const QUrl &folder);
    // Stops after the file being written.
    Q_INVOKABLE void cancel();
    // The folder as the sheet shows it: its path.
    Q_INVOKABLE static QString folderPath(const QUrl &folder) { return folder.toLocalFile(); }
    // Forgets what the last export said, for a new one.
    Q_INVOKABLE void clearResults();

Q_SIGNALS:
    void runningChanged();
    void finished();

private:
    struct Source {
        QUuid id;
        QString shown;
        QByteArray recording;
        std::shared_ptr<const Transcription> transcription;
    };

    void transcriptionArrived(const QUuid &id);
    void transcriptionUnavailable(const QUuid &id, const QString &reason);
    void writeWhenGathered();
    void ended(const QStringList &problems, const QString &summary);

    TaskStore *m_store;
    TranscriptionLibrary *m_library;
    bool m_running = false;
    // The writer has been given this export's files (a library that answers
    // at once must not make a second writer).
    bool m_writing = false;
    QList<Source> m_sources;
    // Still being read back from the library.
    QHash<QUuid, qsizetype> m_waiting;
    QStringList m_formats;
    QString m_folder;
    QStringList m_problems;
    QString m_summary;
    std::jthread m_writer;
};
