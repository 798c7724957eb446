/*
 * Lists the inputs of a PulseAudio server and records from one, on an event loop thread that
 * libpulse runs. The calling thread sends its requests under the loop's lock and sleeps until a
 * callback on the loop's thread signals it. Listing keeps its connection for a single call, while
 * a recording holds one from start() to stop(). Samples go straight from the read callback to the
 * caller's handler, and the `recording` flag decides whether samples and ends reach the handlers
 * at all.
 */
#include "AudioCapture.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <vector>

namespace {

// AudioCapture is no QObject and has no tr() of its own, so the translation context is named here.
QString tr(const char *text)
{
    return QCoreApplication::translate("AudioCapture", text);
}

// Frees what pa_*_new made, in the right order, whatever was made.
struct MainLoop {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    // Whether the loop's thread was started: close() stops only a thread that runs, yet frees the
    // loop either way.
    bool running = false;

    MainLoop() : loop(pa_threaded_mainloop_new()) {}
    ~MainLoop() { close(); }
    MainLoop(const MainLoop &) = delete;
    MainLoop &operator=(const MainLoop &) = delete;

    // May be called twice: stop() calls it and the destructor does again, which then finds both
    // pointers null.
    void close()
    {
        if (context) {
            pa_threaded_mainloop_lock(loop);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
            // The lock has to go before the loop is stopped: stopping joins the loop's thread,
            // which needs the lock to finish.
            pa_threaded_mainloop_unlock(loop);
        }
        if (loop && running)
            pa_threaded_mainloop_stop(loop);
        running = false;
        if (loop)
            pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }

    // Wakes the thread that waits in connect() or await(), which then looks at the state again
    // itself.
    static void signalState(pa_context *, void *userdata)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
    }

    // Connects to the server (PULSE_SERVER, or the session's), never starting
    // one; false with `error` set when there is none. Leaves the loop locked
    // on success.
    bool connect(QString *error)
    {
        if (!loop || pa_threaded_mainloop_start(loop) < 0) {
            *error = tr("The sound system could not be started.");
            return false;
        }
        running = true;
        pa_threaded_mainloop_lock(loop);
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Parlune");
        pa_context_set_state_callback(context, &MainLoop::signalState, loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            for (;;) {
                // The state is read under the lock, and waiting releases the lock only while
                // asleep, so a change between the check and the wait cannot be missed.
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY)
                    return true;
                if (!PA_CONTEXT_IS_GOOD(state))
                    break;
                pa_threaded_mainloop_wait(loop);
            }
        }
        pa_threaded_mainloop_unlock(loop);
        *error = tr("No sound server runs (PulseAudio or PipeWire), so there is no input to record from.");
        return false;
    }

    // Waits (locked) until the operation is done.
    void await(pa_operation *operation)
    {
        // libpulse gives no operation when the request could not be made; there is nothing to wait
        // for, and what the callback would have filled stays as it was.
        if (!operation)
            return;
        // A lost connection cancels the operation, which ends this loop too. The callbacks have to
        // signal the loop, or the wait would go on after the answer came.
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }
};

// What the listing callbacks fill in. They are plain C callbacks that capture nothing, so the loop
// they signal travels with the results.
struct InputListing {
    pa_threaded_mainloop *loop = nullptr;
    QList<AudioInput> inputs;
    QByteArray defaultName;
};

} // namespace

std::optional<QList<AudioInput>> AudioCapture::inputs(QString *error)
{
    MainLoop main;
    if (!main.connect(error))
        return std::nullopt;
    InputListing listing{main.loop, {}, {}};
    // Asked before the sources, since each source is compared with the default name as it arrives.
    // Without an answer the name stays empty and no input is marked as the default.
    main.await(pa_context_get_server_info(
        main.context,
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *listing = static_cast<InputListing *>(userdata);
            if (info && info->default_source_name)
                listing->defaultName = info->default_source_name;
            pa_threaded_mainloop_signal(listing->loop, 0);
        },
        &listing));
    main.await(pa_context_get_source_info_list(
        main.context,
        [](pa_context *, const pa_source_info *info, int last, void *userdata) {
            auto *listing = static_cast<InputListing *>(userdata);
            // `last` is 0 for each source, positive after the final one and negative on an error;
            // the latter two carry no source.
            if (last == 0 && info) {
                AudioInput input;
                input.name = info->name;
                input.description = QString::fromUtf8(info->description ? info->description : info->name);
                input.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                input.isDefault = input.name == listing->defaultName;
                listing->inputs.append(input);
            }
            pa_threaded_mainloop_signal(listing->loop, 0);
        },
        &listing));
    pa_threaded_mainloop_unlock(main.loop);
    return listing.inputs;
}

struct AudioCapture::Server {
    MainLoop main;
    pa_stream *stream = nullptr;
    // Points at the AudioCapture's own handlers, whose address holds because that class can be
    // neither copied nor moved.
    Handlers *handlers = nullptr;
    // Set once the stream records, and cleared by stop(): an end before or
    // after that is no news to the handlers. Atomic as well as under the
    // loop's lock, which libpulse takes where TSan does not look.
    std::atomic<bool> recording = false;
    // Kept between reads, so that a further hole can reuse the memory.
    std::vector<float> silence;

    static void onState(pa_stream *stream, void *userdata)
    {
        auto *server = static_cast<Server *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (server->recording && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            // Cleared before the handler is called: a dying server can fail both the context and
            // the stream, and the end is reported just once.
            server->recording = false;
            server->handlers->ended(tr("The input went away."));
        }
        pa_threaded_mainloop_signal(server->main.loop, 0);
    }

    static void onContextState(pa_context *context, void *userdata)
    {
        auto *server = static_cast<Server *>(userdata);
        if (server->recording && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            server->recording = false;
            server->handlers->ended(tr("The sound server went away."));
        }
        pa_threaded_mainloop_signal(server->main.loop, 0);
    }

    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *server = static_cast<Server *>(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            // Zero bytes mean an empty buffer, with nothing to drop. A hole is different: it has a
            // length but no data.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t count = bytes / sizeof(float);
            if (server->recording) {
                if (data) {
                    server->handlers->samples(std::span(static_cast<const float *>(data), count));
                } else {
                    // A hole the server left: silence keeps the timeline.
                    server->silence.assign(count, 0.0f);
                    server->handlers->samples(server->silence);
                }
            }
            // Holes and pieces that arrive while not recording are dropped too; otherwise the next
            // peek would give the same piece and the loop would not end.
            pa_stream_drop(stream);
        }
    }
};

AudioCapture::AudioCapture(Handlers handlers) : m_handlers(std::move(handlers))
{
}

AudioCapture::~AudioCapture()
{
    stop();
}

bool AudioCapture::start(const QByteArray &input, QString *error)
{
    stop();
    // On the heap, so that the pointer the callbacks get stays valid when ownership moves to
    // `m_server`.
    auto server = std::make_unique<Server>();
    server->handlers = &m_handlers;
    if (!server->main.connect(error))
        return false;
    // Takes over from the callback connect() set. It signals the loop as well, so waits still wake
    // when the connection fails.
    pa_context_set_state_callback(server->main.context, &Server::onContextState, server.get());
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, sampleRate, 1};
    server->stream = pa_stream_new(server->main.context, "Recording", &spec, nullptr);
    bool ready = false;
    if (server->stream) {
        pa_stream_set_state_callback(server->stream, &Server::onState, server.get());
        pa_stream_set_read_callback(server->stream, &Server::onRead, server.get());
        // Pieces of 50 ms: the level and the live text follow closely.
        pa_buffer_attr attributes{};
        attributes.maxlength = UINT32_MAX;
        // In bytes: 16000 / 20 = 800 samples of 4 bytes, 3200 in all.
        attributes.fragsize = sampleRate / 20 * sizeof(float);
        // DONT_MOVE: an input that goes ends the recording instead of
        // carrying on silently with another one.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(server->stream, input.isEmpty() ? nullptr : input.constData(), &attributes, flags)
            >= 0) {
            for (;;) {
                const pa_stream_state_t state = pa_stream_get_state(server->stream);
                if (state == PA_STREAM_READY) {
                    ready = true;
                    break;
                }
                if (!PA_STREAM_IS_GOOD(state))
                    break;
                pa_threaded_mainloop_wait(server->main.loop);
            }
        }
    }
    if (!ready) {
        if (server->stream)
            pa_stream_unref(server->stream);
        server->stream = nullptr;
        // Unlocked before returning, as the server's destructor stops the loop, which must not
        // happen under the lock.
        pa_threaded_mainloop_unlock(server->main.loop);
        *error = tr("The input could not be opened: %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(server->main.context))));
        return false;
    }
    // Set before the lock is released, so no callback can run between the stream being ready and
    // the flag.
    server->recording = true;
    pa_threaded_mainloop_unlock(server->main.loop);
    m_server = std::move(server);
    return true;
}

// Returns once the server has answered. It waits on the loop, so it must not be called from a
// handler, which runs on the loop's own thread.
void AudioCapture::setPaused(bool paused)
{
    if (!m_server)
        return;
    pa_threaded_mainloop_lock(m_server->main.loop);
    if (m_server->stream)
        m_server->main.await(pa_stream_cork(
            m_server->stream, paused ? 1 : 0,
            [](pa_stream *, int, void *userdata) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
            },
            m_server->main.loop));
    pa_threaded_mainloop_unlock(m_server->main.loop);
}

void AudioCapture::stop()
{
    // An input that went away leaves `m_server` in place; this call, or the one at the top of
    // start(), is what frees it.
    if (!m_server)
        return;
    pa_threaded_mainloop_lock(m_server->main.loop);
    // Cleared first, so that the disconnects below are not reported as an input that went away.
    m_server->recording = false;
    if (m_server->stream) {
        pa_stream_set_read_callback(m_server->stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_server->stream, nullptr, nullptr);
        pa_stream_disconnect(m_server->stream);
        pa_stream_unref(m_server->stream);
        m_server->stream = nullptr;
    }
    // close() disconnects the context, which would otherwise call back into the server once more.
    pa_context_set_state_callback(m_server->main.context, nullptr, nullptr);
    pa_threaded_mainloop_unlock(m_server->main.loop);
    // Joins the server's thread: no handler runs after this.
    m_server->main.close();
    // Only now, with the loop's thread gone, can nothing use the server that the callbacks pointed
    // to.
    m_server.reset();
}
