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

#include "ComputeDevice.h"
#include "WhisperAction.h"
#include "model/RunOptions.h"
#include "model/SourceAudio.h"

struct whisper_context;
struct whisper_full_params;
struct whisper_vad_context;

// Owns one whisper.cpp context. Its operations run one at a time; the long
// whisper_full call runs on a thread of its own, so cancel() never waits for it.
// The only file that talks to whisper.cpp.
class WhisperContext : public std::enable_shared_from_this<WhisperContext> {
public:
    // How voice-activity detection runs. Stepwise, the engine runs the Silero
    // model itself in pieces, on one thread: it can stop between
    // pieces and report progress, and each run's buffers go when it ends.
    // Built in, whisper_full does it all (four threads, no stop, no progress);
    // kept to show that both give the same transcription.
    enum class SpeechDetection {
        stepwise,
        builtIn
    };

    // Checks both files first. Throws WhisperError::couldNotInitializeContext
    // for the speech model, couldNotLoadVoiceActivityModel for the other.
    // `processor` is a ProcessorChoice: automatic, the CPU or a device's
    // name. A GPU that fails to start leaves the engine on the CPU, and so
    // does a name that matches no device; both are logged.
    static std::shared_ptr<WhisperContext> open(const QString &modelPath, const std::optional<QString> &vadModelPath,
                                                SpeechDetection detection = SpeechDetection::stepwise,
                                                const QString &processor = QLatin1String(ProcessorChoice::automatic));
    ~WhisperContext();

    WhisperContext(const WhisperContext &) = delete;
    WhisperContext &operator=(const WhisperContext &) = delete;

    // What a run hands whisper.cpp, read back from the parameters it is given.
    struct EngineParameters {
        std::optional<QString> language; // none: detected
        bool translate = false;
        QString initialPrompt; // empty: none
        std::int64_t sampleCount = 0;

        friend bool operator==(const EngineParameters &, const EngineParameters &) = default;
    };
    // Called on the run's thread just before whisper.cpp starts, for the
    // checks of what reaches it; empty: nothing is called.
    static void setParameterObserver(std::function<void(const EngineParameters &)> observer);

    // How a run decodes. Thorough: best of five, and again at higher
    // temperatures where the text looks wrong (whisper.cpp's defaults).
    // Quick: one greedy pass without fallback, for text that must keep up
    // with speech (a live transcription, which the recording can redo).
    enum class Decoding {
        thorough,
        quick
    };
    // Starts a run over 16 kHz mono samples and returns its event stream at once.
    // Of the options the engine takes the task and the vocabulary.
    std::shared_ptr<WhisperActionStream> transcribe(std::vector<float> samples, const SourceAudio &sourceAudio,
                                                    const RunOptions &options = {},
                                                    Decoding decoding = Decoding::thorough);
    // Samples [from, to) of a run's recording; nullopt when they cannot be read.
    using SampleSource = std::function<std::optional<std::vector<float>>(std::int64_t from, std::int64_t to)>;
    // The same over `count` samples the run reads itself, on its own thread:
    // stepwise detection reads them piece by piece and then only the speech it
    // found, so a long recording is never held whole. A read that fails ends
    // the run with an error.
    std::shared_ptr<WhisperActionStream> transcribe(std::int64_t count, SampleSource source,
                                                    const SourceAudio &sourceAudio, const RunOptions &options = {});

    // How many tokens of the model's vocabulary the text is.
    int promptTokenCount(const QString &text) const;
    // The most an initial prompt may be: half the model's text context (224
    // tokens for every released model); whisper.cpp drops the start of a longer one.
    int promptTokenLimit() const;
    // The Silero model's speech probability for each 32 ms of the samples,
    // from a fresh start of its memory; nullopt without a detection model or
    // when it fails. Runs on the calling thread, after any run in progress.
    std::optional<std::vector<float>> speechProbabilities(std::span<const float> samples);
    // Stops the current run, if any; it then ends with canceled. Takes only the
    // registry's short lock, so any thread may call it without waiting for a run.
    void cancel();

    // The devices ggml's back ends found, the CPU first. The first call loads
    // the back-end modules: the CPU variant that suits this processor, and the
    // Vulkan back end where a Vulkan loader and a device are.
    static QList<ComputeDevice> devices();
    // The same once an engine has loaded them, else empty; never waits, so
    // the main thread may ask.
    static QList<ComputeDevice> loadedDevices();
    // The device later runs use: the CPU once a GPU has failed.
    ComputeDevice device() const;
    // The GPU this engine gave up for the CPU, if one failed.
    std::optional<ComputeDevice> failedDevice() const;

    // The engine's arithmetic on this device, for comparing devices: the
    // logits of the first decoding step (the prompt "start of transcript,
    // English, transcribe, no timestamps yet") after encoding the first 30
    // seconds of the samples. Nullopt when the engine fails.
    std::optional<std::vector<float>> firstStepLogits(std::span<const float> samples, int threads = 1);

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
    // The Silero model reads 32 ms at a time, a graph too small to share:
    // measured over 3 minutes, one thread took 0.28 s on two cores and on
    // four, two threads 0.25 s on two quiet cores but 0.42 s on four and
    // 4.3 s on two busy ones, where they wait for each other every chunk.
    // One thread, whatever the run has.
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

    // A context on `device` (nullopt: the CPU), or null when it cannot start.
    static whisper_context *initContext(const QByteArray &path, SpeechDetection detection,
                                        const std::optional<ComputeDevice> &device);

    static void printConsoleLine(const QString &line);

    struct Job;
    struct Reader;
    // After a GPU run failed: the engine goes on on the CPU for good. Holds
    // m_engine. False when not even the CPU can load the model.
    bool fallBackToCpu();
    // Whether a run that returned `result` on this engine should be run again
    // on the CPU: it failed on a GPU and nobody stopped it.
    bool shouldRetryOnCpu(int result, const Job &job);
    // The test knob's fault in the middle of the first GPU run
    // (PARLUNE_SIMULATE_GPU_FAULT=run when the engine opened).
    void simulateFaultOnGpu(whisper_full_params *params);
    std::shared_ptr<WhisperActionStream> start(std::shared_ptr<Job> job, const SourceAudio &sourceAudio,
                                               const RunOptions &options, Decoding decoding = Decoding::thorough);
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
    // Changed only by fallBackToCpu(), holding m_engine and m_serial.
    whisper_context *m_context;
    QByteArray m_modelPath;
    ComputeDevice m_device;
    std::optional<ComputeDevice> m_failedDevice;
    bool m_runFaultPending = false;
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
    // An assertion failed inside ggml on a run: the model cannot be computed,
    // and later runs fail without trying (each try lost what ggml had built
    // of the state, hundreds of megabytes). Under m_engine.
    bool m_engineFailed = false;
    std::vector<std::pair<std::thread, std::shared_ptr<Job>>> m_jobs;
};
