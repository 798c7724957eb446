#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/SourceAudio.h"
#include "model/TranscriptionTask.h"

class WhisperContext;

// Window sizes, in samples at 16 kHz.
struct ChunkingPolicy {
    std::int64_t thresholdSamples = 28'800'000;  // 30 min: longer recordings are cut
    std::int64_t windowSamples = 14'400'000;     // 15 min: nominal window
    std::int64_t overlapSamples = 480'000;       // 30 s: where a cut point is searched

    static constexpr std::int64_t searchBlockSize = 1'600;  // 100 ms
};

// What a session asks of the task list it reports to. Both operations run on
// the delegate's own thread.
class TranscriptionTaskDelegate {
public:
    virtual ~TranscriptionTaskDelegate() = default;
    // True when the task is gone from the list or was cancelled there.
    virtual bool isTaskCanceled(const TranscriptionTask &task) = 0;
    // Replaces the list's copy of the task unless that copy is cancelled.
    virtual void update(const TranscriptionTask &task) = 0;
};

// A delegate as a worker holds it. Made on the main thread with the QObject
// that owns the delegate; calls from a worker are carried to the main thread,
// and none reaches the delegate once its owner is gone.
class DelegateLink {
public:
    DelegateLink(TranscriptionTaskDelegate *delegate, QObject *owner);

    // The worker waits for the answer; the delegate's thread never waits for
    // the worker. A delegate that is gone counts as a cancel.
    bool isTaskCanceled(const TranscriptionTask &task) const;
    // Posted without waiting; updates arrive in the order they were posted.
    void update(const TranscriptionTask &task) const;

private:
    TranscriptionTaskDelegate *m_delegate;
    QPointer<QObject> m_owner;
};

class TranscriptionWorkExecutor {
public:
    virtual ~TranscriptionWorkExecutor() = default;
    // Runs to the end on the calling (worker) thread; every outcome reaches the
    // delegate through update().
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
    using SampleReader = std::function<std::optional<std::vector<float>>(std::int64_t a, std::int64_t b, QString *error)>;
    // The end of the window that starts at `start`; nullopt when the search read failed.
    static std::optional<std::int64_t> windowEnd(std::int64_t start, std::int64_t total, const ChunkingPolicy &chunking,
                                                 const SampleReader &read, QString *error);
    // Moves a window's segment onto the file's timeline (offset in ticks) and renumbers it.
    static Segment shifted(Segment segment, std::int64_t offsetTicks, std::int64_t index);

private:
    std::shared_ptr<WhisperContext> m_context;
    ChunkingPolicy m_chunking;
};
