#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

// A sound input the sound server offers: a microphone, a line input, or the
// monitor of an output (what the desktop plays: a call, a video).
struct AudioInput {
    QByteArray name; // the server's name for it, which a recording asks for
    QString description; // what the desktop shows
    bool isMonitor = false;
    bool isDefault = false;

    friend bool operator==(const AudioInput &, const AudioInput &) = default;
};

// Records one input of the PulseAudio server (PipeWire's PulseAudio service
// too) as 16 kHz mono floats, which the server converts to. Talks to the
// server directly rather than through QtMultimedia: Qt 6.4 lists no monitor
// inputs, cannot ask the server for the engine's rate and format, and turns
// a removed input into silence instead of an end.
//
// The server's thread is started by start() and stopped and joined by stop()
// or the destructor; the handlers run on it, one at a time, and never after
// stop() has returned. They must not call stop().
class AudioCapture {
public:
    struct Handlers {
        // Samples as they arrive, about every 50 ms.
        std::function<void(std::span<const float>)> samples;
        // The input or the server went away; no samples follow.
        std::function<void(const QString &reason)> ended;
    };

    static constexpr int sampleRate = 16000;

    // The server's inputs, the default one marked; nullopt with `error` set
    // when there is no server.
    static std::optional<QList<AudioInput>> inputs(QString *error);

    explicit AudioCapture(Handlers handlers);
    ~AudioCapture();
    AudioCapture(const AudioCapture &) = delete;
    AudioCapture &operator=(const AudioCapture &) = delete;

    // Opens the input (empty: the server's default) and starts recording;
    // false with `error` set when it cannot.
    bool start(const QByteArray &input, QString *error);
    // A paused capture takes no samples (the server stops the stream).
    void setPaused(bool paused);
    // Closes the input; no handler runs afterwards.
    void stop();

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    Handlers m_handlers;
};
