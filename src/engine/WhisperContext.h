#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "WhisperAction.h"
#include "model/SourceAudio.h"

struct whisper_context;
struct whisper_vad_context;

// Owns one whisper.cpp context. Its operations run one at a time; the long
// whisper_full call runs on a thread of its own, so cancel() never waits for it.
// The only file that talks to whisper.cpp.
class WhisperContext : public std::enable_shared_from_this<WhisperContext> {
public:
    // How voice-activity detection runs. Stepwise, the engine runs the Silero
    // model itself in pieces, on at most two threads: it can stop between
    // pieces and report progress, and each run's buffers go when it ends.
    // Built in, whisper_full does it all (four threads, no stop, no progress);
    // kept to show that both give the same transcription.
    enum class SpeechDetection {
        stepwise,
        builtIn
    };

    // Checks both files first. Throws WhisperError::couldNotInitializeContext
    // for the speech model, couldNotLoadVoiceActivityModel for the other.
    static std::shared_ptr<WhisperContext> open(const QString &modelPath, const std::optional<QString> &vadModelPath,
                                                SpeechDetection detection = SpeechDetection::stepwise);
    ~WhisperContext();

    WhisperContext(const WhisperContext &) = delete;
    WhisperContext &operator=(const WhisperContext &) = delete;

    // How a run decodes. Thorough: best of five, and again at higher
    // temperatures where the text looks wrong (whisper.cpp's defaults).
    // Quick: one greedy pass without fallback, for text that must keep up
    // with speech (a live transcription, which the recording can redo).
    enum class Decoding {
        thorough,
        quick
    };
    // Starts a run over 16 kHz mono samples and returns its event stream at once.
    std::shared_ptr<WhisperActionStream> transcribe(std::vector<float> samples, const SourceAudio &sourceAudio,
                                                    Decoding decoding = Decoding::thorough);
    // Samples [from, to) of a run's recording; nullopt when they cannot be read.
    using SampleSource = std::function<std::optional<std::vector<float>>(std::int64_t from, std::int64_t to)>;
    // The same over `count` samples the run reads itself, on its own thread:
    // stepwise detection reads them piece by piece and then only the speech it
    // found, so a long recording is never held whole. A read that fails ends
    // the run with an error.
    std::shared_ptr<WhisperActionStream> transcribe(std::int64_t count, SampleSource source,
                                                    const SourceAudio &sourceAudio);
    // The Silero model's speech probability for each 32 ms of the samples,
    // from a fresh start of its memory; nullopt without a detection model or
    // when it fails. Runs on the calling thread, after any run in progress.
    std::optional<std::vector<float>> speechProbabilities(std::span<const float> samples);
    // Stops the current run, if any; it then ends with canceled. Takes only the
    // registry's short lock, so any thread may call it without waiting for a run.
    void cancel();

    std::int64_t id() const { return m_id; }
    const std::optional<QString> &vadModelPath() const { return m_vadModelPath; }

    // Overrides the thread count rule for later runs; 0 restores the rule.
    void setThreadCount(int threads);
    // Later runs time every token (whisper.cpp's token timestamps): each
    // token's start and end then lie inside its segment, one after another.
    // Off, tokens carry no times (-1), as the application's runs have it.
    void setTokenTimestamps(bool on);

    // The cores this process may run on: its CPU affinity, which taskset,
    // Slurm and container CPU sets narrow, not every core the machine has.
    static int usableCores();
    // max(1, min(8, cores - 2)): two cores stay free for the rest of the machine.
    static int threadCountForCores(int cores);
    // min(8, cores), at least 1: for a run that nothing waits beside.
    static int allCoresThreadCount(int cores);
    // The Silero model reads 32 ms at a time: past two threads they spend the
    // time waking each other.
    static int detectionThreadCount(int threads);
    // The encoder's context for quick decoding of this much speech; 0: all of it.
    static int encoderContextFor(std::int64_t samples);
    // The language the engine is told: none (it detects) for automatic
    // detection or an id it does not know; otherwise the code of the id.
    static std::optional<QString> engineLanguage(const SourceAudio &sourceAudio);
    // The engine's language codes, indexed by language id.
    static QStringList languageCodes();
    // Sends whisper.cpp's own chatter to the "whisper" category at debug level
    // (with private logging only: it names the model's path).
    static void routeEngineLogs();
    // The adapter's plain lines on standard output ("Selecting 4 threads").
    // The command-line tool keeps standard output for results and turns them off.
    static void setConsoleLinesShown(bool shown);

private:
    WhisperContext(std::int64_t id, whisper_context *context, std::optional<QString> vadModelPath,
                   SpeechDetection detection);

    static void printConsoleLine(const QString &line);

    struct Job;
    struct Reader;
    std::shared_ptr<WhisperActionStream> start(std::shared_ptr<Job> job, const SourceAudio &sourceAudio,
                                               Decoding decoding = Decoding::thorough);
    static void runJob(std::weak_ptr<WhisperContext> weakSelf, std::shared_ptr<Job> job);
    // Both return whisper.cpp's result code; the segments are read into `segments`.
    int runStepwise(Job &job, QList<Segment> *segments, std::optional<std::int32_t> *language);
    int runBuiltIn(Job &job, QList<Segment> *segments, std::optional<std::int32_t> *language);
    // The speech of the job's samples, the run stopped (false) or failed (code) on the way.
    std::optional<int> detectSpeech(Job &job, std::vector<float> *probabilities);
    // Samples [from, to) of the job's recording: a view of its vector, or read
    // from its source into `buffer`; nullopt when they cannot be read.
    static std::optional<std::span<const float>> piece(const Job &job, std::int64_t from, std::int64_t to,
                                                       std::vector<float> *buffer);
    // Reads the whole recording of a job that has a source; false when it cannot.
    static bool readWhole(Job &job);
    whisper_vad_context *voiceActivityContext(int threads);

    const std::int64_t m_id;
    whisper_context *const m_context;
    const std::optional<QString> m_vadModelPath;
    const SpeechDetection m_detection;
    int m_threadOverride = 0;
    bool m_tokenTimestamps = false;
    // The Silero model, loaded on first use; only runs (holding m_engine) touch it.
    whisper_vad_context *m_vad = nullptr;
    int m_vadThreads = 0;

    // Serialises the context's own operations (its "executor").
    mutable std::mutex m_serial;
    // whisper_full is not reentrant on one context: runs take turns.
    std::mutex m_engine;
    std::vector<std::pair<std::thread, std::shared_ptr<Job>>> m_jobs;
};
