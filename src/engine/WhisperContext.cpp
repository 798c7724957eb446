#include "WhisperContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator64>
#include <QThread>

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>
#if defined(PARLUNE_VULKAN_BACKEND)
// Types only: the loader is opened at run time, where there is one.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ContextDataStore.h"
#include "ModelFileCheck.h"
#include "VoiceActivity.h"
#include "model/Log.h"

QString WhisperError::localizedDescription() const
{
    switch (kind) {
    case Kind::transcriptionFailed:
        return QCoreApplication::translate("WhisperError", "Transcription failed.") + QLatin1String(" (")
               + QString::number(code) + u')';
    case Kind::couldNotInitializeContext:
        return QCoreApplication::translate("WhisperError", "Could not load the transcription model.");
    case Kind::couldNotLoadVoiceActivityModel:
        return QCoreApplication::translate("WhisperError", "Could not load the voice-activity model.");
    case Kind::engineFailed:
        return QCoreApplication::translate("WhisperError",
                                           "The engine could not compute this speech model: the model file is "
                                           "damaged or too large for this computer.");
    }
    return {};
}

namespace {

// ggml ends the process when one of its assertions fails (a graph larger than
// it planned for, an object that does not fit its pool). On the threads that
// call the engine inside a try block, its abort callback throws instead (ggml
// is built with -fexceptions so the exception passes its C frames): the run
// or the load fails and the program goes on. Elsewhere (ggml's own worker
// threads, which no try block encloses) it ends the process as before.
thread_local bool t_engineAbortThrows = false;

struct EngineAbort : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void throwOnEngineAbort(const char *message)
{
    if (t_engineAbortThrows)
        throw EngineAbort(message);
}

class EngineAbortThrows {
public:
    EngineAbortThrows() : m_outer(t_engineAbortThrows)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { ggml_set_abort_callback(&throwOnEngineAbort); });
        t_engineAbortThrows = true;
    }
    ~EngineAbortThrows() { t_engineAbortThrows = m_outer; }
    EngineAbortThrows(const EngineAbortThrows &) = delete;
    EngineAbortThrows &operator=(const EngineAbortThrows &) = delete;

private:
    bool m_outer;
};

// A job thread that drops the last reference to its context cannot join
// itself. It is handed here, past its engine work, and joined by the next
// hand-over or when the process ends.
class FinishedJobs {
public:
    static FinishedJobs &shared()
    {
        static FinishedJobs jobs;
        return jobs;
    }
    void adopt(std::thread thread)
    {
        std::vector<std::thread> earlier;
        {
            std::lock_guard lock(m_mutex);
            earlier.swap(m_threads);
            m_threads.push_back(std::move(thread));
        }
        for (std::thread &done : earlier)
            done.join();
    }
    ~FinishedJobs()
    {
        for (std::thread &done : m_threads)
            done.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// What crosses into C: the context id and the run it belongs to, and where
// the run's own numbers live; no object reference.
struct Cookie {
    std::int64_t id;
    std::uint64_t run;
    // Where the run's gathered speech lies on the samples given; null without.
    const std::vector<VoiceActivity::TimePoint> *timeMap = nullptr;
    // The share of the run's progress that detection took before decoding.
    double progressBase = 0;
};

std::atomic<std::uint64_t> g_runCounter{0};
std::mutex g_observerMutex;
std::function<void(const WhisperContext::EngineParameters &)> g_parameterObserver;

void reportParameters(const whisper_full_params &p, std::size_t sampleCount)
{
    std::lock_guard lock(g_observerMutex);
    if (!g_parameterObserver)
        return;
    WhisperContext::EngineParameters seen;
    if (p.language)
        seen.language = QString::fromUtf8(p.language);
    seen.translate = p.translate;
    seen.initialPrompt = QString::fromUtf8(p.initial_prompt ? p.initial_prompt : "");
    seen.sampleCount = std::int64_t(sampleCount);
    g_parameterObserver(seen);
}
std::atomic<bool> g_consoleLinesShown{true};

// "NAME: reason", with the file's name only: the folders it lies in are the
// user's own business.
QString problemText(const QString &path, const QString &reason)
{
    return QFileInfo(path).fileName() + QLatin1String(": ") + reason;
}

enum class Lookup {
    found,
    missing,
    superseded
};

Lookup lookUp(void *userData, std::shared_ptr<Container> *out)
{
    if (!userData)
        return Lookup::missing;
    const auto *cookie = static_cast<const Cookie *>(userData);
    auto container = ContextDataStore::shared().find(cookie->id);
    if (!container)
        return Lookup::missing;
    if (container->run != cookie->run)
        return Lookup::superseded;
    *out = std::move(container);
    return Lookup::found;
}

// A run stops when it was cancelled, replaced or nobody listens any more.
bool shouldStop(const Cookie &cookie)
{
    std::shared_ptr<Container> container;
    return lookUp(const_cast<Cookie *>(&cookie), &container) != Lookup::found || container->cancelled.load();
}

void sendProgress(const Cookie &cookie, double fraction)
{
    std::shared_ptr<Container> container;
    if (lookUp(const_cast<Cookie *>(&cookie), &container) == Lookup::found)
        container->actionStream->send(WhisperAction::Progress{std::clamp(fraction, 0.0, 1.0)});
}

QString fromEngineText(const char *text)
{
    // Ill-formed UTF-8 (a token holding part of a character) reads as U+FFFD.
    return QString::fromUtf8(text ? text : "");
}

// The Silero model's pieces: 20 s each, a whole number of its windows, so the
// pieces read exactly what one pass over the whole would.
constexpr int detectionPieceSamples = VoiceActivity::windowSamples * 625;
// The part of a run's progress that detection stands for: it reads every
// sample but costs a small part of decoding the speech it finds.
constexpr double detectionShare = 0.1;

// --- ggml's back ends --------------------------------------------------------

// The Vulkan devices as the loader lists them, with their kind, which ggml's
// own list does not tell (it says "GPU" of lavapipe too).
struct VulkanDevice {
    QString name;
    ComputeDevice::Kind kind = ComputeDevice::Kind::otherGpu;
};

#if defined(PARLUNE_VULKAN_BACKEND)
ComputeDevice::Kind kindOfVulkanDevice(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return ComputeDevice::Kind::discreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return ComputeDevice::Kind::integratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return ComputeDevice::Kind::virtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return ComputeDevice::Kind::softwareGpu;
    default: return ComputeDevice::Kind::otherGpu;
    }
}

// Asks the system's Vulkan loader, if it has one, for its devices. No
// loader, no driver or no device: an empty list, and the Vulkan back end is
// not loaded at all.
std::vector<VulkanDevice> probeVulkanDevices()
{
    std::vector<VulkanDevice> found;
    void *loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!loader)
        return found;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader, "vkGetInstanceProcAddr"));
    auto create = getProc ? reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance")) : nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "parlune";
    app.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    if (create && create(&info, nullptr, &instance) == VK_SUCCESS) {
        auto enumerate =
            reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
        auto properties =
            reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
        std::uint32_t count = 0;
        if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
            std::vector<VkPhysicalDevice> handles(count);
            if (enumerate(instance, &count, handles.data()) == VK_SUCCESS) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    VkPhysicalDeviceProperties props{};
                    properties(handles[i], &props);
                    found.push_back({QString::fromUtf8(props.deviceName), kindOfVulkanDevice(props.deviceType)});
                }
            }
        }
        if (destroy)
            destroy(instance, nullptr);
    }
    dlclose(loader);
    return found;
}
#else
// A build without the Vulkan back end has nothing to ask the loader for.
std::vector<VulkanDevice> probeVulkanDevices()
{
    return {};
}
#endif

// Where the back-end modules lie: beside the program (a build's bin/), or in
// the lib/parlune folder of the tree an installed program sits in.
std::filesystem::path moduleFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    std::filesystem::path besideProgram = program.parent_path();
    for (const std::filesystem::path &folder : {besideProgram, besideProgram.parent_path() / "lib" / "parlune",
                                                besideProgram.parent_path() / "lib" / "x86_64-linux-gnu" / "parlune"}) {
        if (std::filesystem::exists(folder / "libggml-cpu.so", error)
            || std::filesystem::exists(folder / "libggml-cpu-x64.so", error))
            return folder;
    }
    return besideProgram;
}

// The CPU module that scores best on this processor: each variant's score is
// 0 where the processor lacks one of its instructions.
std::optional<std::filesystem::path> bestCpuModule(const std::filesystem::path &folder)
{
    std::optional<std::filesystem::path> best;
    int bestScore = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (!file.starts_with("libggml-cpu") || !file.ends_with(".so"))
            continue;
        void *module = dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            continue;
        using Score = int (*)();
        if (auto score = reinterpret_cast<Score>(dlsym(module, "ggml_backend_score"))) {
            const int value = score();
            if (value > bestScore) {
                bestScore = value;
                best = entry.path();
            }
        } else if (file == "libggml-cpu.so" && !best) {
            best = entry.path(); // a single build for this machine scores nothing
        }
        dlclose(module);
    }
    if (!best && std::filesystem::exists(folder / "libggml-cpu.so", error))
        best = folder / "libggml-cpu.so";
    return best;
}

// The test knob: PARLUNE_SIMULATE_GPU_FAULT=start makes every GPU fail to
// start, =run makes the first run on a GPU fail once it is under way.
enum class GpuFault {
    none,
    start,
    run
};

GpuFault simulatedGpuFault()
{
    const QByteArray value = qgetenv("PARLUNE_SIMULATE_GPU_FAULT");
    if (value == "start")
        return GpuFault::start;
    if (value == "run")
        return GpuFault::run;
    return GpuFault::none;
}

struct Backends {
    std::vector<VulkanDevice> vulkan;
    QList<ComputeDevice> devices;
    QString cpuModule;
};

std::atomic<bool> g_backendsLoaded{false};

// The devices of the back ends loaded so far, the CPU first.
QList<ComputeDevice> listedDevices(const std::vector<VulkanDevice> &vulkan)
{
    QList<ComputeDevice> devices;
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t dev = ggml_backend_dev_get(i);
        ComputeDevice device;
        device.name = QString::fromUtf8(ggml_backend_dev_name(dev));
        device.description = QString::fromUtf8(ggml_backend_dev_description(dev)).trimmed();
        size_t free = 0;
        size_t total = 0;
        ggml_backend_dev_memory(dev, &free, &total);
        device.memoryBytes = total;
        switch (ggml_backend_dev_type(dev)) {
        case GGML_BACKEND_DEVICE_TYPE_CPU: device.kind = ComputeDevice::Kind::cpu; break;
        case GGML_BACKEND_DEVICE_TYPE_GPU:
        case GGML_BACKEND_DEVICE_TYPE_IGPU: {
            device.kind = ggml_backend_dev_type(dev) == GGML_BACKEND_DEVICE_TYPE_IGPU
                              ? ComputeDevice::Kind::integratedGpu
                              : ComputeDevice::Kind::otherGpu;
            for (const VulkanDevice &known : vulkan) {
                if (device.name.startsWith(QLatin1String("Vulkan")) && known.name == device.description)
                    device.kind = known.kind;
            }
            break;
        }
        default: continue; // accelerators work beside a device, they are none to choose
        }
        devices.append(device);
    }
    std::stable_partition(devices.begin(), devices.end(), [](const ComputeDevice &device) { return !device.isGpu(); });
    return devices;
}

// The CPU module, loaded once, before any other back end.
const QString &cpuModule()
{
    static const QString loaded = [] {
        WhisperContext::routeEngineLogs();
        if (const auto cpu = bestCpuModule(moduleFolder())) {
            if (ggml_backend_load(cpu->c_str()))
                return QString::fromStdString(cpu->filename().string());
        }
        return QString();
    }();
    return loaded;
}

QString cpuModuleText()
{
    return cpuModule().isEmpty() ? QStringLiteral("no CPU module") : cpuModule();
}

const Backends &backends()
{
    static const Backends loaded = [] {
        Backends result;
        result.cpuModule = cpuModuleText();
        // A build without the Vulkan back end never opens the loader.
        std::error_code error;
        const std::filesystem::path vulkanModule = moduleFolder() / "libggml-vulkan.so";
        if (std::filesystem::exists(vulkanModule, error))
            result.vulkan = probeVulkanDevices();
        if (!result.vulkan.empty()) {
            // ggml lists only discrete and integrated GPUs unless told the
            // devices by number: every one is listed, and the choice keeps
            // software devices for when they are named.
            if (qEnvironmentVariableIsEmpty("GGML_VK_VISIBLE_DEVICES")) {
                QStringList all;
                for (size_t i = 0; i < result.vulkan.size(); ++i)
                    all.append(QString::number(i));
                qputenv("GGML_VK_VISIBLE_DEVICES", all.join(u',').toLatin1());
            }
            try {
                if (!ggml_backend_load(vulkanModule.c_str()))
                    qCWarning(lcWhisper, "The Vulkan back end could not be loaded; the engine uses the CPU");
            } catch (const std::exception &failure) {
                qCWarning(lcWhisper, "The Vulkan back end failed to start (%s); the engine uses the CPU",
                          failure.what());
            }
        }
        result.devices = listedDevices(result.vulkan);
        qCInfo(lcWhisper, "Engine back ends: %s, %lld Vulkan device(s)", qUtf8Printable(result.cpuModule),
               static_cast<long long>(result.vulkan.size()));
        return result;
    }();
    g_backendsLoaded = true;
    return loaded;
}

// Whether this machine could have a GPU that an automatic choice takes. Every
// such Vulkan driver on Linux opens a kernel device: a DRM render node, NVIDIA's
// own nodes, or WSL's. Without one the only Vulkan devices are those that
// compute on the processor (lavapipe), which only a choice by name takes.
bool mayHaveHardwareGpu()
{
    std::error_code error;
    if (std::filesystem::exists("/dev/nvidia0", error) || std::filesystem::exists("/dev/dxg", error))
        return true;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

// The devices a run with this choice may use. Starting the Vulkan drivers
// costs a short run about a quarter of a second and, where lavapipe is
// installed, some 60 MB (it maps LLVM): a run on the CPU, or an automatic
// choice where no hardware GPU can be, loads the CPU back end only, unless
// the devices were listed already.
QList<ComputeDevice> devicesFor(const QString &processor)
{
    const QString choice = processor.trimmed();
    const bool onCpu = choice.compare(QLatin1String(ProcessorChoice::cpu), Qt::CaseInsensitive) == 0;
    const bool automatic =
        choice.isEmpty() || choice.compare(QLatin1String(ProcessorChoice::automatic), Qt::CaseInsensitive) == 0;
    if (g_backendsLoaded || !(onCpu || (automatic && !mayHaveHardwareGpu())))
        return backends().devices;
    static const QList<ComputeDevice> cpuOnly = [] {
        // Loaded here, not in the log line, whose arguments a quiet log skips.
        const QString module = cpuModuleText();
        qCInfo(lcWhisper, "Engine back ends: %s; no GPU looked for", qUtf8Printable(module));
        return listedDevices({});
    }();
    return cpuOnly;
}

// whisper.cpp's number for a GPU: its place among ggml's GPU devices.
int gpuIndex(const ComputeDevice &device)
{
    int index = 0;
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t dev = ggml_backend_dev_get(i);
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(dev);
        if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU)
            continue;
        if (QString::fromUtf8(ggml_backend_dev_name(dev)) == device.name)
            return index;
        ++index;
    }
    return -1;
}

ComputeDevice cpuDevice()
{
    for (const ComputeDevice &device : devicesFor(QLatin1String(ProcessorChoice::cpu))) {
        if (!device.isGpu())
            return device;
    }
    return {QStringLiteral("CPU"), {}, ComputeDevice::Kind::cpu, 0};
}

// A GPU that runs out of memory or is lost throws out of whisper.cpp: the
// attempt failed, and the caller may run it again on the CPU. On the CPU
// what is thrown is the model's fault (a context too large to reserve), and
// so is an assertion inside ggml on any device: those fail the run as such.
template<typename Attempt> int guarded(bool onGpu, Attempt attempt)
{
    try {
        return attempt();
    } catch (const EngineAbort &) {
        throw;
    } catch (const std::exception &error) {
        if (!onGpu)
            throw;
        qCCritical(lcWhisper, "The engine failed: %s", error.what());
    }
    return -1;
}

VoiceActivity::Params voiceActivityParams(const whisper_vad_params &p)
{
    return {p.threshold,     p.min_speech_duration_ms, p.min_silence_duration_ms, p.max_speech_duration_s,
            p.speech_pad_ms, p.samples_overlap};
}

} // namespace

// Reads results from the run's own state, or from the context's for a
// built-in run (whose state maps the times itself).
struct WhisperContext::Reader {
    whisper_context *context;
    whisper_state *state;
    const std::vector<VoiceActivity::TimePoint> *timeMap;

    int count() const { return state ? whisper_full_n_segments_from_state(state) : whisper_full_n_segments(context); }

    Segment segment(int i) const
    {
        Segment segment;
        segment.index = i;
        if (state) {
            const std::int64_t t0 = whisper_full_get_segment_t0_from_state(state, i);
            const std::int64_t t1 = whisper_full_get_segment_t1_from_state(state, i);
            segment.startTime = timeMap ? VoiceActivity::segmentStart(t0, *timeMap) : t0;
            segment.endTime = timeMap ? VoiceActivity::segmentEnd(t0, t1, *timeMap) : t1;
            segment.text = fromEngineText(whisper_full_get_segment_text_from_state(state, i));
        } else {
            segment.startTime = whisper_full_get_segment_t0(context, i);
            segment.endTime = whisper_full_get_segment_t1(context, i);
            segment.text = fromEngineText(whisper_full_get_segment_text(context, i));
        }
        const int tokenCount =
            std::max(0, state ? whisper_full_n_tokens_from_state(state, i) : whisper_full_n_tokens(context, i));
        segment.tokens.reserve(tokenCount);
        for (int j = 0; j < tokenCount; ++j) {
            const whisper_token_data data = state ? whisper_full_get_token_data_from_state(state, i, j)
                                                  : whisper_full_get_token_data(context, i, j);
            Token token;
            token.id =
                state ? whisper_full_get_token_id_from_state(state, i, j) : whisper_full_get_token_id(context, i, j);
            token.index = j;
            token.text = fromEngineText(state ? whisper_full_get_token_text_from_state(context, state, i, j)
                                              : whisper_full_get_token_text(context, i, j));
            token.data =
                TokenData{data.id, data.tid, data.p, data.plog, data.pt, data.ptsum, data.t0, data.t1, data.vlen};
            segment.tokens.append(std::move(token));
        }
        placeTokenTimes(&segment);
        return segment;
    }

    // Timed tokens onto the segment's timeline: gathered speech maps back to
    // the input, and what the engine's estimate puts outside the segment or
    // before the token ahead is brought inside and in order.
    void placeTokenTimes(Segment *segment) const
    {
        std::int64_t previous = segment->startTime;
        const std::int64_t last = std::max(segment->startTime, segment->endTime);
        for (Token &token : segment->tokens) {
            TokenData &data = token.data;
            if (data.startTime < 0 || data.endTime < 0)
                continue;
            if (state && timeMap) {
                data.startTime = VoiceActivity::originalTime(data.startTime, *timeMap);
                data.endTime = VoiceActivity::originalTime(data.endTime, *timeMap);
            }
            data.startTime = std::clamp(data.startTime, previous, last);
            data.endTime = std::clamp(data.endTime, data.startTime, last);
            previous = data.endTime;
        }
    }

    // Segments [from, count()) that are speech.
    QList<Segment> speechSegments(int from = 0) const
    {
        QList<Segment> result;
        const int n = count();
        for (int i = std::max(0, from); i < n; ++i) {
            Segment s = segment(i);
            if (!s.isNonSpeech())
                result.append(std::move(s));
        }
        return result;
    }
};

struct WhisperContext::Job {
    whisper_full_params params{};
    // The recording: in `samples`, or read from `source` as the run needs it.
    std::int64_t count = 0;
    std::vector<float> samples;
    SampleSource source;
    Cookie *cookie = nullptr;
    char *vadModelPath = nullptr;
    // The vocabulary the parameters point to, for as long as the run lasts.
    QByteArray initialPrompt;
    int threads = 1;
    bool detectLanguage = false;
    // Quick decoding: the encoder also reads only as much as the speech needs.
    bool fitEncoderToSpeech = false;
    std::atomic<bool> done{false};
};

namespace {

// Each window's engine state is a few large buffers made and freed again.
// glibc's default raises its threshold for serving large blocks by mmap each
// time such a block is freed, so later windows' buffers came from the heap
// and what they left there grew the process window by window (about 20 MB
// over a 2-hour recording). A fixed threshold hands every large block back
// when it is freed.
void keepLargeBlocksOffTheHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
#endif
}

// What a window freed in small blocks goes back before the next is read.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

WhisperContext::WhisperContext(std::int64_t id, whisper_context *context, std::optional<QString> vadModelPath,
                               SpeechDetection detection)
    : m_id(id),
      m_context(context),
      m_vadModelPath(std::move(vadModelPath)),
      m_detection(detection)
{
}

std::shared_ptr<WhisperContext> WhisperContext::open(const QString &modelPath,
                                                     const std::optional<QString> &vadModelPath,
                                                     SpeechDetection detection, const QString &processor)
{
    routeEngineLogs();
    keepLargeBlocksOffTheHeap();
    // whisper.cpp ends the process on many a damaged file: both files are
    // read through first, and the voice-activity model is loaded now rather
    // than failing every later run.
    if (const std::optional<QString> problem = ModelFileCheck::problem(modelPath, ModelFileCheck::Kind::speech)) {
        qCCritical(lcWhisper, "The speech model cannot be used: %s", qUtf8Printable(*problem));
        printConsoleLine(QStringLiteral("Couldn't load model at ") + Log::privateValue(modelPath));
        throw WhisperError::couldNotInitializeContext(problemText(modelPath, *problem));
    }
    if (vadModelPath) {
        const auto problem = ModelFileCheck::problem(*vadModelPath, ModelFileCheck::Kind::voiceActivity);
        if (problem) {
            qCCritical(lcWhisper, "The voice-activity model cannot be used: %s", qUtf8Printable(*problem));
            throw WhisperError::couldNotLoadVoiceActivityModel(problemText(*vadModelPath, *problem));
        }
    }
    const QByteArray path = modelPath.toUtf8();
    std::optional<ComputeDevice> device = ProcessorChoice::choose(processor, devicesFor(processor));
    if (!device) {
        qCWarning(lcWhisper, "No device is named %s; the engine uses the CPU", qUtf8Printable(processor));
        device = cpuDevice();
    }
    std::optional<ComputeDevice> failed;
    whisper_context *context = nullptr;
    if (device->isGpu()) {
        context = simulatedGpuFault() == GpuFault::start ? nullptr : initContext(path, detection, device);
        if (!context) {
            qCWarning(lcWhisper, "The GPU %s could not start the engine; the CPU runs it instead",
                      qUtf8Printable(device->displayName()));
            failed = device;
            device = cpuDevice();
        }
    }
    if (!context)
        context = initContext(path, detection, std::nullopt);
    if (!context) {
        printConsoleLine(QStringLiteral("Couldn't load model at ") + Log::privateValue(modelPath));
        throw WhisperError::couldNotInitializeContext();
    }
    qCInfo(lcWhisper, "The engine runs on %s", qUtf8Printable(device->displayName()));
    const auto id = static_cast<std::int64_t>(QRandomGenerator64::global()->bounded(quint64(INT64_MAX)));
    std::shared_ptr<WhisperContext> opened(new WhisperContext(id, context, vadModelPath, detection));
    opened->m_modelPath = path;
    opened->m_device = *device;
    opened->m_failedDevice = failed;
    opened->m_runFaultPending = device->isGpu() && simulatedGpuFault() == GpuFault::run;
    if (vadModelPath && detection == SpeechDetection::stepwise) {
        const int threads = detectionThreadCount(threadCountForCores(usableCores()));
        bool loaded = false;
        try {
            const EngineAbortThrows guard;
            loaded = opened->voiceActivityContext(threads) != nullptr;
        } catch (const std::exception &error) {
            qCCritical(lcWhisper, "The engine failed while loading the voice-activity model: %s", error.what());
        }
        if (!loaded) {
            throw WhisperError::couldNotLoadVoiceActivityModel(problemText(
                *vadModelPath, QCoreApplication::translate("WhisperError", "the engine could not load it")));
        }
    }
    return opened;
}

whisper_context *WhisperContext::initContext(const QByteArray &path, SpeechDetection detection,
                                             const std::optional<ComputeDevice> &device)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = device && device->isGpu();
    params.gpu_device = params.use_gpu ? std::max(0, gpuIndex(*device)) : 0;
    // Stepwise runs make a state of their own and free it when they end, so
    // that nothing of a 15-minute window (its spectrogram above all) stays
    // while the next window is read; the context keeps only the model.
    try {
        const EngineAbortThrows guard;
        return detection == SpeechDetection::builtIn
                   ? whisper_init_from_file_with_params(path.constData(), params)
                   : whisper_init_from_file_with_params_no_state(path.constData(), params);
    } catch (const std::exception &error) {
        // A GPU that runs out of memory or is lost says so by throwing.
        qCCritical(lcWhisper, "The engine failed while loading the model: %s", error.what());
    }
    return nullptr;
}

QList<ComputeDevice> WhisperContext::devices()
{
    return backends().devices;
}

QList<ComputeDevice> WhisperContext::loadedDevices()
{
    return g_backendsLoaded ? backends().devices : QList<ComputeDevice>();
}

ComputeDevice WhisperContext::device() const
{
    std::lock_guard serial(m_serial);
    return m_device;
}

std::optional<ComputeDevice> WhisperContext::failedDevice() const
{
    std::lock_guard serial(m_serial);
    return m_failedDevice;
}

std::optional<std::vector<float>> WhisperContext::firstStepLogits(std::span<const float> samples, int threads)
{
    std::lock_guard engine(m_engine);
    std::unique_ptr<whisper_state, void (*)(whisper_state *)> state(whisper_init_state(m_context), whisper_free_state);
    if (!state || samples.empty() || samples.size() > size_t(INT_MAX))
        return std::nullopt;
    const whisper_token prompt[] = {whisper_token_sot(m_context), whisper_token_lang(m_context, 0),
                                    whisper_token_transcribe(m_context), whisper_token_beg(m_context)};
    const int ok = guarded(true, [&] {
        return whisper_pcm_to_mel_with_state(m_context, state.get(), samples.data(), int(samples.size()), threads) == 0
                       && whisper_encode_with_state(m_context, state.get(), 0, threads) == 0
                       && whisper_decode_with_state(m_context, state.get(), prompt, 4, 0, threads) == 0
                   ? 0
                   : -1;
    });
    if (ok != 0)
        return std::nullopt;
    const int vocabulary = whisper_n_vocab(m_context);
    const float *last = whisper_get_logits_from_state(state.get()) + (std::size(prompt) - 1) * size_t(vocabulary);
    return std::vector<float>(last, last + vocabulary);
}

bool WhisperContext::fallBackToCpu()
{
    whisper_context *cpu = initContext(m_modelPath, m_detection, std::nullopt);
    if (!cpu)
        return false;
    std::lock_guard serial(m_serial);
    qCWarning(lcWhisper, "The GPU %s failed during a run; the CPU runs it again and the later ones",
              qUtf8Printable(m_device.displayName()));
    whisper_free(m_context);
    m_context = cpu;
    m_failedDevice = m_device;
    m_device = cpuDevice();
    return true;
}

bool WhisperContext::shouldRetryOnCpu(int result, const Job &job)
{
    bool onGpu = false;
    {
        std::lock_guard serial(m_serial);
        onGpu = m_device.isGpu();
    }
    return result != 0 && onGpu && !shouldStop(*job.cookie) && fallBackToCpu();
}

void WhisperContext::simulateFaultOnGpu(whisper_full_params *params)
{
    if (!std::exchange(m_runFaultPending, false))
        return;
    // The first graph computed stops as a lost device would stop it.
    params->abort_callback = [](void *) { return true; };
}

void WhisperContext::setConsoleLinesShown(bool shown)
{
    g_consoleLinesShown = shown;
}

void WhisperContext::printConsoleLine(const QString &line)
{
    if (g_consoleLinesShown)
        std::cout << line.toStdString() << std::endl;
}

WhisperContext::~WhisperContext()
{
    std::vector<std::thread> jobs;
    {
        std::lock_guard serial(m_serial);
        // A run still going must stop before the engine is freed under it.
        if (auto container = ContextDataStore::shared().find(m_id))
            container->cancelled = true;
        for (auto &[thread, job] : m_jobs)
            jobs.push_back(std::move(thread));
        m_jobs.clear();
    }
    for (std::thread &thread : jobs) {
        // The last reference can drop inside a job, which then cannot join itself.
        if (thread.get_id() == std::this_thread::get_id())
            FinishedJobs::shared().adopt(std::move(thread));
        else
            thread.join();
    }
    if (auto container = ContextDataStore::shared().remove(m_id))
        container->actionStream->finish();
    // Every job has ended (or is this thread, past its engine work).
    whisper_vad_free(m_vad);
    whisper_free(m_context);
}

int WhisperContext::usableCores()
{
    // Qt reads the affinity mask; std::thread::hardware_concurrency counts the
    // machine's cores, and eight threads on a two-core allotment spend their
    // time waking each other.
    return QThread::idealThreadCount();
}

int WhisperContext::threadCountForCores(int cores)
{
    return std::max(1, std::min(8, cores - 2));
}

int WhisperContext::allCoresThreadCount(int cores)
{
    return std::clamp(cores, 1, 8);
}

int WhisperContext::detectionThreadCount(int /*threads*/)
{
    return 1;
}

void WhisperContext::setThreadCount(int threads)
{
    std::lock_guard serial(m_serial);
    m_threadOverride = std::max(0, threads);
}

void WhisperContext::setTokenTimestamps(bool on)
{
    std::lock_guard serial(m_serial);
    m_tokenTimestamps = on;
}

std::optional<QString> WhisperContext::engineLanguage(const SourceAudio &sourceAudio)
{
    if (sourceAudio.isAuto())
        return std::nullopt;
    const char *code = whisper_lang_str(sourceAudio.id);
    return code ? std::optional<QString>(QString::fromUtf8(code)) : std::nullopt;
}

QStringList WhisperContext::languageCodes()
{
    QStringList codes;
    const int maxId = whisper_lang_max_id();
    for (int id = 0; id <= maxId; ++id) {
        const char *code = whisper_lang_str(id);
        if (!code)
            qFatal("whisper.cpp has no code for language id %d", id);
        codes.append(QString::fromUtf8(code));
    }
    return codes;
}

void WhisperContext::routeEngineLogs()
{
    // ggml's own lines (loading back ends, finding devices) the same way.
    const ggml_log_callback toCategory = [](ggml_log_level, const char *text, void *) {
        // Its lines name the model's path.
        if (lcWhisper().isDebugEnabled() && Log::privateValuesShown()) {
            QByteArray line(text);
            while (line.endsWith('\n'))
                line.chop(1);
            if (!line.isEmpty())
                qCDebug(lcWhisper, "%s", line.constData());
        }
    };
    whisper_log_set(toCategory, nullptr);
    ggml_log_set(toCategory, nullptr);
}

std::shared_ptr<WhisperActionStream> WhisperContext::transcribe(std::vector<float> samples,
                                                                const SourceAudio &sourceAudio,
                                                                const RunOptions &options, Decoding decoding)
{
    auto job = std::make_shared<Job>();
    job->count = std::int64_t(samples.size());
    job->samples = std::move(samples);
    return start(std::move(job), sourceAudio, options, decoding);
}

std::shared_ptr<WhisperActionStream> WhisperContext::transcribe(std::int64_t count, SampleSource source,
                                                                const SourceAudio &sourceAudio,
                                                                const RunOptions &options)
{
    auto job = std::make_shared<Job>();
    job->count = std::max<std::int64_t>(0, count);
    job->source = std::move(source);
    return start(std::move(job), sourceAudio, options);
}

void WhisperContext::setParameterObserver(std::function<void(const EngineParameters &)> observer)
{
    std::lock_guard lock(g_observerMutex);
    g_parameterObserver = std::move(observer);
}

int WhisperContext::promptTokenCount(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return 0;
    // whisper_tokenize answers a list too short with minus the length it needs.
    std::vector<whisper_token> tokens(size_t(utf8.size()) + 8);
    const int count = whisper_tokenize(m_context, utf8.constData(), tokens.data(), int(tokens.size()));
    return count < 0 ? -count : count;
}

int WhisperContext::promptTokenLimit() const
{
    return whisper_n_text_ctx(m_context) / 2;
}

std::shared_ptr<WhisperActionStream> WhisperContext::start(std::shared_ptr<Job> job, const SourceAudio &sourceAudio,
                                                           const RunOptions &options, Decoding decoding)
{
    std::lock_guard serial(m_serial);

    // Reap jobs that have ended.
    std::erase_if(m_jobs, [](auto &entry) {
        if (!entry.second->done)
            return false;
        entry.first.join();
        return true;
    });

    auto container = std::make_shared<Container>(m_id, ++g_runCounter);
    if (auto earlier = ContextDataStore::shared().replace(container)) {
        // The earlier run's stream gets nothing more; it ends without an event,
        // and its engine work stops at the next check.
        earlier->cancelled = true;
        earlier->actionStream->finish();
    }

    job->cookie = new Cookie{m_id, container->run};

    const int threads = m_threadOverride > 0 ? m_threadOverride : threadCountForCores(usableCores());
    printConsoleLine(QStringLiteral("Selecting %1 threads").arg(threads));
    job->threads = threads;
    job->detectLanguage = sourceAudio.isAuto() || !whisper_lang_str(sourceAudio.id);

    whisper_full_params &p = job->params;
    p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads;
    p.offset_ms = 0;
    p.translate = options.task == SpeechTask::translate;
    // Every run (each window of a long recording) starts from the vocabulary
    // and from nothing of an earlier run.
    job->initialPrompt = options.vocabulary.toUtf8();
    p.initial_prompt = job->initialPrompt.isEmpty() ? nullptr : job->initialPrompt.constData();
    p.no_context = true;
    p.single_segment = false;
    p.print_special = false;
    p.print_progress = false;
    // whisper.cpp prints each segment's text as it goes: transcribed text,
    // shown only where private values are.
    p.print_realtime = g_consoleLinesShown && Log::privateValuesShown();
    p.print_timestamps = true;
    p.token_timestamps = m_tokenTimestamps;
    if (decoding == Decoding::quick) {
        p.greedy.best_of = 1;
        p.temperature_inc = 0.0f;
        job->fitEncoderToSpeech = true;
    }
    // Chosen by id, not by code; an unknown id gives null and whisper.cpp detects.
    p.language = sourceAudio.isAuto() ? nullptr : whisper_lang_str(sourceAudio.id);

    p.new_segment_callback = [](whisper_context *context, whisper_state *state, int newCount, void *userData) {
        std::shared_ptr<Container> container;
        if (lookUp(userData, &container) != Lookup::found)
            return;
        const Reader reader{context, state, static_cast<const Cookie *>(userData)->timeMap};
        for (Segment &segment : reader.speechSegments(reader.count() - newCount))
            container->actionStream->send(WhisperAction::NewSegment{std::move(segment)});
    };
    p.progress_callback = [](whisper_context *, whisper_state *, int percent, void *userData) {
        const auto *cookie = static_cast<const Cookie *>(userData);
        if (!cookie)
            return;
        const double decoded = std::clamp(percent / 100.0, 0.0, 1.0);
        sendProgress(*cookie, cookie->progressBase + (1 - cookie->progressBase) * decoded);
    };
    p.encoder_begin_callback = [](whisper_context *, whisper_state *, void *userData) {
        std::shared_ptr<Container> container;
        switch (lookUp(userData, &container)) {
        case Lookup::found: return !container->cancelled.load();
        case Lookup::superseded: return false;
        case Lookup::missing: break;
        }
        return true;
    };
    p.abort_callback = [](void *userData) {
        std::shared_ptr<Container> container;
        switch (lookUp(userData, &container)) {
        case Lookup::found: return container->cancelled.load();
        case Lookup::superseded: return true;
        case Lookup::missing: break;
        }
        return false;
    };
    p.new_segment_callback_user_data = job->cookie;
    p.progress_callback_user_data = job->cookie;
    p.encoder_begin_callback_user_data = job->cookie;
    p.abort_callback_user_data = job->cookie;

    if (m_vadModelPath) {
        job->vadModelPath = strdup(m_vadModelPath->toUtf8().constData());
        p.vad = true;
        p.vad_model_path = job->vadModelPath;
        p.vad_params = whisper_vad_default_params();
    } else {
        p.vad = false;
        p.vad_model_path = nullptr;
    }

    m_jobs.emplace_back(std::thread(&WhisperContext::runJob, weak_from_this(), job), job);
    return container->actionStream;
}

// Taken by value: the job's thread owns its own weak pointer, the only
// reference to the context that may outlive it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void WhisperContext::runJob(std::weak_ptr<WhisperContext> weakSelf, std::shared_ptr<Job> job)
{
    const Cookie cookie = *job->cookie;
    auto cleanUp = [&job] {
        delete job->cookie;
        job->cookie = nullptr;
        std::free(job->vadModelPath);
        job->vadModelPath = nullptr;
        // Assigning {} would keep the capacity: the window's floats must be
        // gone before the session reads the next one.
        std::vector<float>().swap(job->samples);
        // What the source holds (a file's name, say) goes with the run.
        job->source = nullptr;
    };

    WhisperContext *context = nullptr;
    {
        const auto self = weakSelf.lock();
        if (!self) {
            cleanUp();
            job->done = true;
            return;
        }
        // The destructor joins this thread before freeing the engine, so the
        // raw pointer stays valid without keeping the context alive.
        context = self.get();
    }

    QList<Segment> segments;
    std::optional<std::int32_t> language;
    int result = -1;
    bool engineFailed = false;
    {
        std::lock_guard engine(context->m_engine);
        // Nothing thrown on this thread may end the process: the run fails
        // and the next one starts as usual.
        try {
            const EngineAbortThrows guard;
            // After a failure inside the engine its state may be half made
            // (what ggml had built when it gave up is lost): the model fails
            // every later run at once instead of losing that again.
            if (context->m_engineFailed)
                throw EngineAbort("an assertion failed on this model before");
            if (job->count <= INT_MAX) {
                result = context->m_detection == SpeechDetection::builtIn
                             ? context->runBuiltIn(*job, &segments, &language)
                             : context->runStepwise(*job, &segments, &language);
            }
        } catch (const EngineAbort &error) {
            qCCritical(lcWhisper, "The engine failed: %s", error.what());
            segments.clear();
            result = -1;
            engineFailed = true;
            context->m_engineFailed = true;
        } catch (const std::exception &error) {
            qCCritical(lcWhisper, "The engine failed: %s", error.what());
            segments.clear();
            result = -1;
            engineFailed = true;
        } catch (...) {
            qCCritical(lcWhisper, "The engine failed");
            segments.clear();
            result = -1;
        }
        cleanUp();
    }

    std::shared_ptr<Container> container = ContextDataStore::shared().find(cookie.id);
    if (!container || container->run != cookie.run) {
        job->done = true;
        return;
    }
    if (container->cancelled)
        container->actionStream->send(WhisperAction::Canceled{});
    else if (engineFailed)
        container->actionStream->send(WhisperAction::Error{WhisperError::engineFailed()});
    else if (result != 0)
        container->actionStream->send(WhisperAction::Error{WhisperError::transcriptionFailed(result)});
    else {
        const std::optional<ComputeDevice> failed = context->failedDevice();
        container->actionStream->send(
            WhisperAction::Finished{std::move(segments), language, context->device().displayName(),
                                    failed ? std::optional<QString>(failed->displayName()) : std::nullopt});
    }
    container->actionStream->finish();
    job->done = true;
}

int WhisperContext::runBuiltIn(Job &job, QList<Segment> *segments, std::optional<std::int32_t> *language)
{
    if (!readWhole(job))
        return -1;
    reportParameters(job.params, job.samples.size());
    int result = -1;
    do {
        whisper_full_params params = job.params;
        simulateFaultOnGpu(&params);
        result = guarded(m_device.isGpu(),
                         [&] { return whisper_full(m_context, params, job.samples.data(), int(job.samples.size())); });
    } while (shouldRetryOnCpu(result, job));
    if (result == 0) {
        const Reader reader{m_context, nullptr, nullptr};
        *segments = reader.speechSegments();
        // Without speech the context keeps the language of an earlier run.
        if (job.detectLanguage && reader.count() > 0)
            *language = whisper_full_lang_id(m_context);
    }
    return result;
}

int WhisperContext::runStepwise(Job &job, QList<Segment> *segments, std::optional<std::int32_t> *language)
{
    whisper_full_params params = job.params;
    VoiceActivity::Speech speech;
    if (params.vad) {
        std::vector<float> probabilities;
        if (const std::optional<int> failed = detectSpeech(job, &probabilities))
            return *failed;
        const VoiceActivity::Params vadParams = voiceActivityParams(params.vad_params);
        std::vector<float> buffer;
        std::optional<VoiceActivity::Speech> gathered =
            VoiceActivity::gather(job.count, VoiceActivity::regions(probabilities, vadParams), vadParams,
                                  [&](std::int64_t from, std::int64_t to, float *into) {
                                      // In pieces: a long stretch of speech is not held twice.
                                      for (std::int64_t at = from; at < to; at += detectionPieceSamples) {
                                          const std::int64_t end = std::min(to, at + detectionPieceSamples);
                                          const auto samples = piece(job, at, end, &buffer);
                                          if (!samples)
                                              return false;
                                          into = std::copy(samples->begin(), samples->end(), into);
                                      }
                                      return true;
                                  });
        if (!gathered)
            return -1;
        speech = std::move(*gathered);
        std::vector<float>().swap(job.samples);
        // No speech: nothing to decode, and no language heard.
        if (speech.samples.empty())
            return 0;
        job.cookie->timeMap = &speech.timeMap;
        job.cookie->progressBase = detectionShare;
        params.vad = false;
        params.vad_model_path = nullptr;
    } else if (!readWhole(job)) {
        return -1;
    }
    const bool gathered = !speech.samples.empty();
    std::vector<float> &input = gathered ? speech.samples : job.samples;
    if (input.size() > size_t(INT_MAX) || shouldStop(*job.cookie))
        return -1;
    const int sampleCount = int(input.size());
    if (job.fitEncoderToSpeech)
        params.audio_ctx = encoderContextFor(sampleCount);
    // Made once the window's own floats are gone, and freed before the next
    // window is read.
    reportParameters(params, input.size());
    std::unique_ptr<whisper_state, void (*)(whisper_state *)> state(nullptr, whisper_free_state);
    int result = -1;
    do {
        state.reset();
        whisper_full_params attempt = params;
        simulateFaultOnGpu(&attempt);
        const bool onGpu = m_device.isGpu();
        result = guarded(onGpu, [&] {
            state.reset(whisper_init_state(m_context));
            if (!state)
                return -1;
            // whisper.cpp reads the samples only for the log-mel spectrogram
            // (and for token times, their energy): made first, it lets them
            // go before decoding, so the speech is not held twice. A GPU run
            // keeps them for its second attempt on the CPU.
            if (onGpu || attempt.token_timestamps || sampleCount == 0)
                return whisper_full_with_state(m_context, state.get(), attempt, input.data(), sampleCount);
            if (whisper_pcm_to_mel_with_state(m_context, state.get(), input.data(), sampleCount, attempt.n_threads)
                != 0)
                return -2;
            std::vector<float>().swap(input);
            return whisper_full_with_state(m_context, state.get(), attempt, nullptr, 0);
        });
        // A failed state goes before the context it was made from may.
        if (result != 0)
            state.reset();
    } while (shouldRetryOnCpu(result, job));
    if (result == 0) {
        const Reader reader{m_context, state.get(), gathered ? &speech.timeMap : nullptr};
        *segments = reader.speechSegments();
        if (job.detectLanguage)
            *language = whisper_full_lang_id_from_state(state.get());
    }
    job.cookie->timeMap = nullptr;
    state.reset();
    returnFreedMemory();
    return result;
}

int WhisperContext::encoderContextFor(std::int64_t samples)
{
    // The encoder reads 50 positions a second and always a whole 30 s unless
    // told less: a five-second sentence then costs a sixth. Two seconds more
    // than the speech keep its end clear of the cut, as whisper.cpp's
    // streaming example advises; past 28 s the whole context is used.
    constexpr std::int64_t perSecond = 50;
    constexpr std::int64_t whole = 1500;
    const std::int64_t needed = (samples * perSecond + 15999) / 16000 + 2 * perSecond;
    return needed >= whole ? 0 : int(needed);
}

std::optional<int> WhisperContext::detectSpeech(Job &job, std::vector<float> *probabilities)
{
    whisper_vad_context *vad = voiceActivityContext(detectionThreadCount(job.threads));
    if (!vad)
        return -1;
    const std::int64_t total = job.count;
    probabilities->reserve(size_t(total / VoiceActivity::windowSamples + 1));
    whisper_vad_reset_state(vad);
    int lastPercent = -1;
    std::vector<float> buffer;
    for (std::int64_t start = 0; start < total; start += detectionPieceSamples) {
        if (shouldStop(*job.cookie))
            return -1;
        const std::int64_t length = std::min(total - start, std::int64_t(detectionPieceSamples));
        const std::optional<std::span<const float>> samples = piece(job, start, start + length, &buffer);
        // The model's memory runs on from piece to piece, as in one pass.
        if (!samples || !whisper_vad_detect_speech_no_reset(vad, samples->data(), int(samples->size())))
            return -1;
        const float *probs = whisper_vad_probs(vad);
        probabilities->insert(probabilities->end(), probs, probs + whisper_vad_n_probs(vad));
        const int percent = int(100 * (start + length) / total);
        if (percent != lastPercent) {
            lastPercent = percent;
            sendProgress(*job.cookie, detectionShare * percent / 100.0);
        }
    }
    return std::nullopt;
}

std::optional<std::span<const float>> WhisperContext::piece(const Job &job, std::int64_t from, std::int64_t to,
                                                            std::vector<float> *buffer)
{
    if (!job.source)
        return std::span<const float>(job.samples).subspan(size_t(from), size_t(to - from));
    std::optional<std::vector<float>> read = job.source(from, to);
    if (!read || std::int64_t(read->size()) != to - from)
        return std::nullopt;
    *buffer = std::move(*read);
    return std::span<const float>(*buffer);
}

bool WhisperContext::readWhole(Job &job)
{
    if (!job.source)
        return true;
    std::vector<float> buffer;
    if (!piece(job, 0, job.count, &buffer))
        return false;
    job.samples = std::move(buffer);
    return true;
}

std::optional<std::vector<float>> WhisperContext::speechProbabilities(std::span<const float> samples)
{
    if (!m_vadModelPath || samples.size() > size_t(INT_MAX))
        return std::nullopt;
    std::lock_guard engine(m_engine);
    const int threads = m_threadOverride > 0 ? m_threadOverride : threadCountForCores(usableCores());
    whisper_vad_context *vad = voiceActivityContext(detectionThreadCount(threads));
    if (!vad)
        return std::nullopt;
    if (samples.empty())
        return std::vector<float>();
    if (!whisper_vad_detect_speech(vad, samples.data(), int(samples.size())))
        return std::nullopt;
    const float *probs = whisper_vad_probs(vad);
    return std::vector<float>(probs, probs + whisper_vad_n_probs(vad));
}

whisper_vad_context *WhisperContext::voiceActivityContext(int threads)
{
    if (m_vad && m_vadThreads == threads)
        return m_vad;
    whisper_vad_free(m_vad);
    m_vad = nullptr;
    whisper_vad_context_params params = whisper_vad_default_context_params();
    params.n_threads = threads;
    m_vad = whisper_vad_init_from_file_with_params(m_vadModelPath->toUtf8().constData(), params);
    m_vadThreads = m_vad ? threads : 0;
    return m_vad;
}

void WhisperContext::cancel()
{
    // No lock of the context's own: a run holds those for as long as it works.
    if (auto container = ContextDataStore::shared().find(m_id))
        container->cancelled = true;
}
