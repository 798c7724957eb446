#include "WhisperContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator64>
#include <QThread>

#include <whisper.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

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
    }
    return {};
}

namespace {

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

std::shared_ptr<WhisperContext>
WhisperContext::open(const QString &modelPath, const std::optional<QString> &vadModelPath, SpeechDetection detection)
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
    const whisper_context_params params = whisper_context_default_params();
    // Stepwise runs make a state of their own and free it when they end, so
    // that nothing of a 15-minute window (its spectrogram above all) stays
    // while the next window is read; the context keeps only the model.
    const QByteArray path = modelPath.toUtf8();
    whisper_context *context = nullptr;
    try {
        context = detection == SpeechDetection::builtIn
                      ? whisper_init_from_file_with_params(path.constData(), params)
                      : whisper_init_from_file_with_params_no_state(path.constData(), params);
    } catch (const std::exception &error) {
        qCCritical(lcWhisper, "The engine failed while loading the model: %s", error.what());
        context = nullptr;
    }
    if (!context) {
        printConsoleLine(QStringLiteral("Couldn't load model at ") + Log::privateValue(modelPath));
        throw WhisperError::couldNotInitializeContext();
    }
    const auto id = static_cast<std::int64_t>(QRandomGenerator64::global()->bounded(quint64(INT64_MAX)));
    std::shared_ptr<WhisperContext> opened(new WhisperContext(id, context, vadModelPath, detection));
    if (vadModelPath && detection == SpeechDetection::stepwise) {
        const int threads = detectionThreadCount(threadCountForCores(usableCores()));
        bool loaded = false;
        try {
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

int WhisperContext::detectionThreadCount(int threads)
{
    return std::clamp(threads, 1, 2);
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
    whisper_log_set(
        [](ggml_log_level, const char *text, void *) {
            // Its lines name the model's path.
            if (lcWhisper().isDebugEnabled() && Log::privateValuesShown()) {
                QByteArray line(text);
                while (line.endsWith('\n'))
                    line.chop(1);
                if (!line.isEmpty())
                    qCDebug(lcWhisper, "%s", line.constData());
            }
        },
        nullptr);
}

std::shared_ptr<WhisperActionStream> WhisperContext::transcribe(std::vector<float> samples,
                                                                const SourceAudio &sourceAudio, Decoding decoding)
{
    auto job = std::make_shared<Job>();
    job->count = std::int64_t(samples.size());
    job->samples = std::move(samples);
    return start(std::move(job), sourceAudio, decoding);
}

std::shared_ptr<WhisperActionStream> WhisperContext::transcribe(std::int64_t count, SampleSource source,
                                                                const SourceAudio &sourceAudio)
{
    auto job = std::make_shared<Job>();
    job->count = std::max<std::int64_t>(0, count);
    job->source = std::move(source);
    return start(std::move(job), sourceAudio);
}

std::shared_ptr<WhisperActionStream> WhisperContext::start(std::shared_ptr<Job> job, const SourceAudio &sourceAudio,
                                                           Decoding decoding)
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
    p.translate = false;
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
    {
        std::lock_guard engine(context->m_engine);
        // Nothing thrown on this thread may end the process: the run fails
        // and the next one starts as usual.
        try {
            if (job->count <= INT_MAX) {
                result = context->m_detection == SpeechDetection::builtIn
                             ? context->runBuiltIn(*job, &segments, &language)
                             : context->runStepwise(*job, &segments, &language);
            }
        } catch (const std::exception &error) {
            qCCritical(lcWhisper, "The engine failed: %s", error.what());
            segments.clear();
            result = -1;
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
    else if (result != 0)
        container->actionStream->send(WhisperAction::Error{WhisperError::transcriptionFailed(result)});
    else
        container->actionStream->send(WhisperAction::Finished{std::move(segments), language});
    container->actionStream->finish();
    job->done = true;
}

int WhisperContext::runBuiltIn(Job &job, QList<Segment> *segments, std::optional<std::int32_t> *language)
{
    if (!readWhole(job))
        return -1;
    const int result = whisper_full(m_context, job.params, job.samples.data(), int(job.samples.size()));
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
    const std::vector<float> &input = speech.samples.empty() ? job.samples : speech.samples;
    if (input.size() > size_t(INT_MAX) || shouldStop(*job.cookie))
        return -1;
    if (job.fitEncoderToSpeech)
        params.audio_ctx = encoderContextFor(std::int64_t(input.size()));
    // Made once the window's own floats are gone, and freed before the next
    // window is read.
    std::unique_ptr<whisper_state, void (*)(whisper_state *)> state(whisper_init_state(m_context), whisper_free_state);
    if (!state)
        return -1;
    const int result = whisper_full_with_state(m_context, state.get(), params, input.data(), int(input.size()));
    if (result == 0) {
        const Reader reader{m_context, state.get(), speech.samples.empty() ? nullptr : &speech.timeMap};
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
