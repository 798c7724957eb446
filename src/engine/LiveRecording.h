#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "LiveTranscriber.h"
#include "media/AudioCapture.h"
#include "media/FlacRecorder.h"

class WhisperContext;

// One recording from an input: the sound goes to a FLAC file as it comes and
// to a live transcription. Lives on the main thread; the sound server's
// thread writes the file and feeds the transcriber, whose worker decodes.
// Both are joined when the recording ends or goes. The input is opened on a
// thread of its own: a sound server that is slow to answer (libpulse waits
// up to half a minute) never holds the main thread.
//
// While it runs, a marker beside the file says so: a recording whose process
// was killed is found by unfinishedRecordings() at the next start.
class LiveRecording : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        QString path; // the recording, readable even when it ended early
        double seconds = 0;
        QDateTime startedAt;
        LiveTranscriber::Result transcription;
        // Why it ended before Stop, or what went wrong at its end; empty when all went well.
        QString message;
    };

    LiveRecording(std::shared_ptr<WhisperContext> context, SourceAudio sourceAudio, QObject *parent = nullptr);
    ~LiveRecording() override;

    // Makes a new file in the folder, named by the date and time, and opens
    // the input (empty: the default); false with `error` set when the file
    // cannot be made. `captureStarted` follows once the input records, or
    // `finished`, with no seconds and the reason, when it cannot be opened.
    bool start(const QByteArray &input, const QString &folder, QString *error);
    // Starts with a file of the caller's choice, which must not exist yet.
    bool startAt(const QByteArray &input, const QString &path, QString *error);
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    bool isRecording() const { return m_capture != nullptr; }
    // Started, and the input not open yet.
    bool isOpening() const { return m_opening; }
    // Closes the input; `finished` follows once the rest is transcribed.
    void stop();
    // The same, for the end of the process: waits up to `patience` for the
    // rest to be transcribed, then gives what is committed.
    Outcome stopNow(std::chrono::milliseconds patience);

    const QString &path() const { return m_path; }
    double elapsedSeconds() const { return double(m_recordedSamples) / AudioCapture::sampleRate; }

    // "Recording 2027-01-02 05-03-12.flac"
    static QString fileNameFor(const QDateTime &time);
    // Recordings in the folder whose process ended before they did (their
    // marker is left, and no living process holds it).
    static QStringList unfinishedRecordings(const QString &folder);
    // Removes the marker of a recording found unfinished.
    static void forgetUnfinished(const QString &path);

Q_SIGNALS:
    // About ten times a second: the input's level (RMS, 0 to 1) and the time recorded.
    void levelChanged(double level, double seconds);
    void linesChanged(const QList<Segment> &committed, const QString &heard, bool behind);
    void finished(const Outcome &outcome);
    // The input is open: samples come from now on.
    void captureStarted();

private:
    void captureOpened();
    bool takeOpening();
    void undoStart();
    void takeSamples(std::span<const float> samples);
    void inputEnded(const QString &reason);
    void endCapture(const QString &message);
    void transcriberDone(const LiveTranscriber::Result &result);

    std::shared_ptr<WhisperContext> m_context;
    SourceAudio m_sourceAudio;
    QString m_path;
    QDateTime m_startedAt;
    bool m_paused = false;
    bool m_stopping = false;
    QString m_message;
    QList<Segment> m_committed;

    // The sound server's thread only, while the capture runs.
    std::unique_ptr<FlacRecorder> m_recorder;
    bool m_writeFailed = false;
    double m_levelSum = 0;
    std::int64_t m_levelCount = 0;
    std::atomic<std::int64_t> m_recordedSamples = 0;

    std::unique_ptr<LiveTranscriber> m_transcriber;
    std::unique_ptr<AudioCapture> m_capture;

    // Opens the capture; its answer is read after it is joined.
    std::jthread m_opener;
    bool m_opening = false;
    bool m_openFailed = false;
    QString m_openError;
    bool m_stopWhenOpen = false;

    // The transcriber's end, for stopNow().
    std::mutex m_doneMutex;
    std::condition_variable m_doneReady;
    std::optional<LiveTranscriber::Result> m_done;
};

Q_DECLARE_METATYPE(LiveRecording::Outcome)
