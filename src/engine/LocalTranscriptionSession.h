#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "WhisperAction.h"
#include "media/AudioConversion.h"
#include "model/SourceAudio.h"
#include "model/Transcription.h"
#include "model/TranscriptionTask.h"

class WhisperContext;

// Window sizes, in samples at 16 kHz.
struct ChunkingPolicy {
    std::int64_t thresholdSamples = 28'800'000; // 30 min: longer recordings are cut
    std::int64_t windowSamples = 14'400'000; // 15 min: nominal window
    std::int64_t overlapSamples = 480'000; // 30 s: where a cut point is searched

    static constexpr std::int64_t searchBlockSize = 1'600; // 100 ms
};

// Tells the runs of tasks apart: each queuing of a task is a new run.
using RunToken = std::uint64_t;

// What a session reports to. The calls arrive on the delegate's own thread,
// in the order the session made them.
class TranscriptionTaskDelegate {
public:
    virtual ~TranscriptionTaskDelegate() = default;
    // Takes the task's new state, unless the run is no longer the task's
    // current one or the task was cancelled.
    virtual void update(const TranscriptionTask &task, RunToken run) = 0;
    // The run's result: the task is done (its state) with this transcription.
    virtual void finished(const TranscriptionTask &task, RunToken run,
                          std::shared_ptr<const Transcription> transcription) = 0;
    // A window of the recording (samples [start, end) of `total`) goes to the engine.
    virtual void windowStarted(const TranscriptionTask &task, RunToken run, std::int64_t start, std::int64_t end,
                               std::int64_t total)
    {
        Q_UNUSED(task)
        Q_UNUSED(run)
        Q_UNUSED(start)
        Q_UNUSED(end)
        Q_UNUSED(total)
    }
};

// One run as its worker holds it: where its reports go, and whether it should
// stop. Made on the thread of the QObject that owns the delegate; reports are
// carried there and none reaches the delegate once its owner is gone. Asking
// whether to stop never waits for that thread.
class DelegateLink {
public:
    DelegateLink(TranscriptionTaskDelegate *delegate, QObject *owner, RunToken run = 0, std::stop_token stop = {});

    // True once the owner no longer wants the run (cancelled, removed, queued
    // again, or the owner is going away).
    bool isTaskCanceled(const TranscriptionTask &task) const;
    const std::stop_token &stopToken() const { return m_stop; }
    RunToken run() const { return m_run; }

    // Posted without waiting; updates arrive in the order they were posted.
    void update(const TranscriptionTask &task) const;
    void finished(const TranscriptionTask &task, Transcription transcription) const;
    void windowStarted(const TranscriptionTask &task, std::int64_t start, std::int64_t end, std::int64_t total) const;
    // Runs `call` on the owner's thread after every report posted before it.
    void post(std::function<void()> call) const;

private:
    TranscriptionTaskDelegate *m_delegate;
    QPointer<QObject> m_owner;
    RunToken m_run;
    std::stop_token m_stop;
};

class TranscriptionWorkExecutor {
public:
    virtual ~TranscriptionWorkExecutor() = default;
    // Runs to the end on the calling (worker) thread; every outcome reaches the
    // delegate through update(). Returns soon after the link's stop is requested.
    virtual void run(const TranscriptionTask &task, const SourceAudio &sourceAudio, const DelegateLink &delegate) = 0;
};

// Transcribes one task: converts its file, cuts long recordings into windows at
// quiet places, runs the engine over each window and puts the segments on the
// file's timeline. Not reused.
class LocalTranscriptionSession : public TranscriptionWorkExecutor {
public:
    LocalTranscriptionSession(std::shared_ptr<WhisperContext> context, ChunkingPolicy chunking = {});

    void run(const TranscriptionTask &task, const SourceAudio &sourceAudio, const DelegateLink &delegate) override;

    // Offset of the middle of the quietest whole block; ties keep the earlier block.
    static std::int64_t quietestCutOffset(std::span<const float> samples, std::int64_t blockSize);

    // Samples [a, b) of the converted file, or nullopt with `error` set.
    using SampleReader =
        std::function<std::optional<std::vector<float>>(std::int64_t a, std::int64_t b, QString *error)>;
    // The end of the window that starts at `start`; nullopt when the search read failed.
    static std::optional<std::int64_t> windowEnd(std::int64_t start, std::int64_t total, const ChunkingPolicy &chunking,
                                                 const SampleReader &read, QString *error);
    // Moves a window's segment onto the file's timeline (offset in ticks) and
    // numbers it: `index` is its place and its id.
    static Segment shifted(Segment segment, std::int64_t offsetTicks, std::int64_t index);

private:
    struct Run;
    struct Window {
        std::int64_t start;
        std::int64_t end;
        std::int64_t total;
    };
    enum class Step {
        goOn,
        windowDone,
        runEnded
    };

    // The converted file, or nullopt when the run ended (failed or cancelled).
    // With speakers by channel, each channel's energy comes with it.
    std::optional<ConvertedAudio> convert(Run &run, ChannelEnergy *channelEnergy) const;
    // Every window in turn; false when the run ended early.
    bool transcribeWindows(Run &run, const ConvertedAudio &converted) const;
    // The engine reads the window from the converted file itself, as it needs it.
    bool transcribeWindow(Run &run, const QString &wavPath, const Window &window) const;
    Step handle(Run &run, WhisperActionEvent &event, const Window &window) const;

    std::shared_ptr<WhisperContext> m_context;
    ChunkingPolicy m_chunking;
};
