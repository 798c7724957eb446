#pragma once

#include <QFile>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "BatchList.h"
#include "engine/ModelResources.h"
#include "export/OutputFormats.h"
#include "model/ProgressEstimate.h"
#include "model/RunOptions.h"
#include "model/SmoothedCountdown.h"
#include "model/SourceAudio.h"

class StandardInput;
class TaskStore;
class TranscriptionLibrary;
class TranscriptionQueue;

// `parlune-cli transcribe`: takes the files in the order given (its share of
// them, for one of several workers), runs them one at a time and writes every
// finished transcription in the asked formats. Each file is measured when its
// turn comes, so that a list of thousands starts at once and holds one
// transcription at a time. With a library, each finished one is kept there
// too (a running application shows it at once).
class TranscribeCommand : public QObject {
    Q_OBJECT

public:
    struct Options {
        // As the system passed them: names need not be UTF-8. "-" is the
        // recording on standard input.
        QList<QByteArray> files;
        // A list of more files, one a line, after those; "-" reads it from standard input.
        std::optional<QByteArray> filesFrom;
        std::optional<BatchList::Shard> shard;
        SourceAudio sourceAudio;
        OutputFormats formats;
        QString outputDirectory;
        bool toStandardOutput = false; // the one format asked, instead of files
        bool skipExisting = false;
        // The name the recording on standard input is given: its outputs'
        // base name and the transcription's file name.
        QString standardInputName = QStringLiteral("stdin");
        // The most the recording on standard input may take in the temporary
        // folder; nullopt: the folder's free space less a reserve.
        std::optional<qint64> recordingLimit;
        ModelResources models;
        int threads = 0; // 0: every core, at most eight
        bool wordTimestamps = false;
        // Where finished transcriptions are also kept (--library); empty: nowhere.
        QString libraryPath;
        // Translation, vocabulary and speakers, for every file.
        RunOptions runOptions;
    };

    explicit TranscribeCommand(Options options);
    ~TranscribeCommand() override;

    // Runs the event loop until every file has ended; returns the exit status.
    int exec();

private:
    struct Input {
        QByteArray path; // the system's bytes; empty for standard input
        QString shown; // as messages name it
        QString baseName; // of its outputs, once the output plan has settled it
    };

    void begin();
    void readList(int fd);
    void takeList(const QByteArray &list);
    QString listName() const;
    qint64 recordingLimit() const;
    void startInputs();
    std::optional<int> collectInputs(const QByteArray &list);
    std::optional<int> planOutputs(QList<Input> &inputs) const;
    void readRecording();
    void startNext();
    bool queue(const Input &input);
    void taskChanged(const QUuid &id);
    void writeOutputs(const QString &input, const Transcription &transcription, const QString &baseName);
    void ended(const QUuid &id);
    void finish();
    void fail(int status);
    void interrupt(int signal);
    void refreshLiveLine();
    void removeRecordingCopy();

    Options m_options;
    std::unique_ptr<TaskStore> m_store;
    std::unique_ptr<TranscriptionQueue> m_queue;
    std::unique_ptr<TranscriptionLibrary> m_library;
    QList<Input> m_inputs;
    qsizetype m_next = 0;
    std::optional<QUuid> m_current; // the task running or waiting
    QString m_currentInput;
    QString m_currentBaseName;
    bool m_failed = false;
    std::optional<int> m_status; // set when the run ends early
    int m_interruptedBy = 0; // the signal that asked the run to stop

    StandardInput *m_standardInput = nullptr;
    QByteArray m_list;
    QString m_recordingFolder; // the private copy of the recording on standard input
    QFile m_recording;

    bool m_live = false;
    QTimer m_liveTimer;
    std::optional<QUuid> m_liveTask;
    ProgressEstimate m_estimate;
    SmoothedCountdown m_countdown;
};
