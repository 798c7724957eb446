#include "WhisperContext.h"

#include <QCoreApplication>
#include <QRandomGenerator64>

#include <whisper.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ContextDataStore.h"
#include "model/Log.h"

QString WhisperError::localizedDescription() const
{
    switch (kind) {
    case Kind::transcriptionFailed:
        return QCoreApplication::translate("WhisperError", "Transcription failed.") + QLatin1String(" (")
               + QString::number(code) + u')';
    case Kind::couldNotInitializeContext:
        return QCoreApplication::translate("WhisperError", "Could not load the transcription model.");
    }
    return {};
}

namespace {

// What crosses into C: the context id and the run it belongs to, nothing else.
struct Cookie {
    std::int64_t id;
    std::uint64_t run;
};

std::atomic<std::uint64_t> g_runCounter{0};

enum class Lookup { found, missing, superseded };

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

QString fromEngineText(const char *text)
{
    // Ill-formed UTF-8 (a token holding part of a character) reads as U+FFFD.
    return QString::fromUtf8(text ? text : "");
}

} // namespace

struct WhisperContext::Job {
    whisper_full_params params{};
    std::vector<float> samples;
    Cookie *cookie = nullptr;
    char *vadModelPath = nullptr;
    std::atomic<bool> done{false};
};

WhisperContext::WhisperContext(std::int64_t id, whisper_context *context, std::optional<QString> vadModelPath)
    : m_id(id), m_context(context), m_vadModelPath(std::move(vadModelPath))
{
}

std::shared_ptr<WhisperContext> WhisperContext::open(const QString &modelPath, const std::optional<QString> &vadModelPath)
{
    routeEngineLogs();
    const whisper_context_params params = whisper_context_default_params();
    whisper_context *context = whisper_init_from_file_with_params(modelPath.toUtf8().constData(), params);
    if (!context) {
        std::cout << "Couldn't load model at " << modelPath.toStdString() << std::endl;
        throw WhisperError::couldNotInitializeContext();
    }
    const auto id = static_cast<std::int64_t>(QRandomGenerator64::global()->bounded(quint64(INT64_MAX)));
    return std::shared_ptr<WhisperContext>(new WhisperContext(id, context, vadModelPath));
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
            thread.detach();
        else
            thread.join();
    }
    if (auto container = ContextDataStore::shared().remove(m_id))
        container->actionStream->finish();
    whisper_free(m_context);
}

int WhisperContext::threadCountForCores(int cores)
{
    return std::max(1, std::min(8, cores - 2));
}

void WhisperContext::setThreadCount(int threads)
{
    std::lock_guard serial(m_serial);
    m_threadOverride = std::max(0, threads);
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
            if (lcWhisper().isDebugEnabled()) {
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
                                                                 const SourceAudio &sourceAudio)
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

    auto job = std::make_shared<Job>();
    job->cookie = new Cookie{m_id, container->run};

    const int cores = int(std::thread::hardware_concurrency());
    const int threads = m_threadOverride > 0 ? m_threadOverride : threadCountForCores(cores);
    std::cout << "Selecting " << threads << " threads" << std::endl;

    whisper_full_params &p = job->params;
    p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads;
    p.offset_ms = 0;
    p.translate = false;
    p.no_context = true;
    p.single_segment = false;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = true;
    p.print_timestamps = true;
    // Chosen by id, not by code; an unknown id gives null and whisper.cpp detects.
    p.language = sourceAudio.isAuto() ? nullptr : whisper_lang_str(sourceAudio.id);

    p.new_segment_callback = [](whisper_context *context, whisper_state *, int newCount, void *userData) {
        std::shared_ptr<Container> container;
        if (lookUp(userData, &container) != Lookup::found)
            return;
        for (Segment &segment : readNewSegments(context, newCount))
            container->actionStream->send(WhisperAction::NewSegment{std::move(segment)});
    };
    p.progress_callback = [](whisper_context *, whisper_state *, int percent, void *userData) {
        std::shared_ptr<Container> container;
        if (lookUp(userData, &container) != Lookup::found)
            return;
        container->actionStream->send(WhisperAction::Progress{std::clamp(percent / 100.0, 0.0, 1.0)});
    };
    p.encoder_begin_callback = [](whisper_context *, whisper_state *, void *userData) {
        std::shared_ptr<Container> container;
        switch (lookUp(userData, &container)) {
        case Lookup::found:
            return !container->cancelled.load();
        case Lookup::superseded:
            return false;
        case Lookup::missing:
            break;
        }
        return true;
    };
    p.abort_callback = [](void *userData) {
        std::shared_ptr<Container> container;
        switch (lookUp(userData, &container)) {
        case Lookup::found:
            return container->cancelled.load();
        case Lookup::superseded:
            return true;
        case Lookup::missing:
            break;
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

    job->samples = std::move(samples);
    m_jobs.emplace_back(std::thread(&WhisperContext::runJob, weak_from_this(), job), job);
    return container->actionStream;
}

void WhisperContext::runJob(std::weak_ptr<WhisperContext> weakSelf, std::shared_ptr<Job> job)
{
    const Cookie cookie = *job->cookie;
    auto cleanUp = [&job] {
        delete job->cookie;
        job->cookie = nullptr;
        std::free(job->vadModelPath);
        job->vadModelPath = nullptr;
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

    std::unique_lock engine(context->m_engine);
    int result = -1;
    if (job->samples.size() <= size_t(INT_MAX))
        result = whisper_full(context->m_context, job->params, job->samples.data(), int(job->samples.size()));
    cleanUp();
    // Assigning {} would keep the capacity: the window's floats must be gone
    // before the session reads the next one.
    std::vector<float>().swap(job->samples);

    std::shared_ptr<Container> container = ContextDataStore::shared().find(cookie.id);
    if (!container || container->run != cookie.run) {
        engine.unlock();
        job->done = true;
        return;
    }

    if (container->cancelled) {
        engine.unlock();
        container->actionStream->send(WhisperAction::Canceled{});
    } else if (result != 0) {
        engine.unlock();
        container->actionStream->send(WhisperAction::Error{WhisperError::transcriptionFailed(result)});
    } else {
        QList<Segment> segments;
        bool read = false;
        {
            const auto self = weakSelf.lock();
            if (self) {
                std::lock_guard serial(self->m_serial);
                segments = self->readAllSegments();
                read = true;
            }
            // Results must be read before another run may reuse the engine.
            engine.unlock();
        }
        if (read)
            container->actionStream->send(WhisperAction::Finished{std::move(segments)});
        else
            container->actionStream->send(WhisperAction::Canceled{});
    }
    container->actionStream->finish();
    job->done = true;
}

void WhisperContext::cancel()
{
    std::lock_guard serial(m_serial);
    if (auto container = ContextDataStore::shared().find(m_id))
        container->cancelled = true;
}

Segment WhisperContext::readSegment(whisper_context *context, int i)
{
    Segment segment;
    segment.index = i;
    segment.startTime = whisper_full_get_segment_t0(context, i);
    segment.endTime = whisper_full_get_segment_t1(context, i);
    segment.text = fromEngineText(whisper_full_get_segment_text(context, i));
    const int tokenCount = std::max(0, whisper_full_n_tokens(context, i));
    segment.tokens.reserve(tokenCount);
    for (int j = 0; j < tokenCount; ++j) {
        const whisper_token_data data = whisper_full_get_token_data(context, i, j);
        Token token;
        token.id = whisper_full_get_token_id(context, i, j);
        token.index = j;
        token.text = fromEngineText(whisper_full_get_token_text(context, i, j));
        token.data = TokenData{data.id, data.tid, data.p, data.plog, data.pt, data.ptsum, data.t0, data.t1, data.vlen};
        segment.tokens.append(std::move(token));
    }
    return segment;
}

Segment WhisperContext::readSegment(int index) const
{
    return readSegment(m_context, index);
}

QList<Segment> WhisperContext::readNewSegments(whisper_context *context, int newCount)
{
    QList<Segment> result;
    const int n = whisper_full_n_segments(context);
    for (int i = std::max(0, n - newCount); i < n; ++i) {
        Segment segment = readSegment(context, i);
        if (!segment.isNonSpeech())
            result.append(std::move(segment));
    }
    return result;
}

QList<Segment> WhisperContext::readAllSegments() const
{
    QList<Segment> result;
    const int n = whisper_full_n_segments(m_context);
    for (int i = 0; i < n; ++i) {
        Segment segment = readSegment(i);
        if (!segment.isNonSpeech())
            result.append(std::move(segment));
    }
    return result;
}
