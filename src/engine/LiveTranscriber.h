#pragma once

#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "VoiceActivity.h"
#include "model/SourceAudio.h"
#include "model/Transcription.h"

class WhisperContext;

// How a live transcription steps, in samples at 16 kHz.
struct LivePolicy {
    std::int64_t windowSamples = 30 * 16000;
    std::int64_t stepSamples = 2 * 16000;
    std::int64_t pauseCheckSamples = 16000 / 2;
    // Silence that ends a line, in 10 ms ticks.
    std::int64_t pauseTicks = 50;
    // Beyond this much audio waiting, the oldest is not transcribed live.
    std::int64_t backlogSamples = 120 * 16000;
};

// Transcribes a recording while it is made. Samples come in from any thread;
// a worker of its own takes the part not committed yet (at most a window),
// looks for pauses in it with the Silero model every half second, and
// commits the speech before a pause, or the whole window once it is full.
// Every step it also decodes what follows the last commit: the line being
// heard. When the engine cannot keep up it leaves that out and commits at
// pauses (or full windows) only; what it cannot reach at all is left to the
// recording, so memory stays bounded however long a recording runs.
//
// The reports run on the worker. The destructor stops and joins it.
class LiveTranscriber {
public:
    using Policy = LivePolicy;
    struct Lines {
        QList<Segment> committed; // new since the last report, on the recording's timeline
        QString heard; // the line being heard, which may still change
        std::int64_t committedSamples = 0; // how far the committed lines reach, on the recording's timeline
        bool behind = false; // the engine cannot keep up
    };
    struct Result {
        QList<Segment> segments;
        std::optional<SourceAudio> detectedLanguage;
        std::int64_t skippedSamples = 0; // audio not transcribed live
        bool failed = false; // the engine failed on a window
    };
    struct Reports {
        std::function<void(const Lines &)> lines;
        // After finish(): the whole live transcription.
        std::function<void(const Result &)> done;
    };

    LiveTranscriber(std::shared_ptr<WhisperContext> context, SourceAudio sourceAudio, Reports reports,
                    Policy policy = {});
    ~LiveTranscriber();
    LiveTranscriber(const LiveTranscriber &) = delete;
    LiveTranscriber &operator=(const LiveTranscriber &) = delete;

    void push(std::span<const float> samples);
    // No more samples: what is left is committed, then `done` reports.
    void finish();

    // Where to commit in a window of `windowTicks` with these speech regions:
    // the middle of the last silence of at least `pauseTicks` after speech
    // (at most half a pause past the speech's end); nullopt without one.
    static std::optional<std::int64_t> pauseCut(const std::vector<VoiceActivity::Region> &regions,
                                                std::int64_t windowTicks, std::int64_t pauseTicks);

private:
    void work(const std::stop_token &stop);
    // Takes what came in; false once the worker should end without finishing.
    bool waitForSamples(const std::stop_token &stop, bool *finishing);
    void step(bool finishing);
    // Commits window samples [0, end) and drops them from the window.
    void commit(std::int64_t end, bool hasSpeech);
    std::optional<QList<Segment>> decode(std::span<const float> samples, std::optional<std::int32_t> *language);
    void dropOldest(std::int64_t count);
    void report();

    std::shared_ptr<WhisperContext> m_context;
    SourceAudio m_sourceAudio;
    Reports m_reports;
    Policy m_policy;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<float> m_incoming; // guarded by m_mutex
    bool m_finishing = false; // guarded by m_mutex
    bool m_cancelled = false; // guarded by m_mutex

    // The worker's own.
    std::vector<float> m_window; // from the last commit on
    std::int64_t m_windowStart = 0; // the window's first sample on the recording's timeline
    std::int64_t m_sinceHeard = 0; // samples since the line being heard was decoded
    std::int64_t m_waiting = 0; // samples taken in the last wait
    bool m_behind = false;
    Lines m_lines;
    Result m_result;
    std::map<std::int32_t, std::int64_t> m_languageSamples;

    std::jthread m_worker;
};
