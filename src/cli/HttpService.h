#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "ServiceJob.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

// Where the HTTP side hands its requests' runs: thread-safe.
class ServiceJobRunner {
public:
    enum class Admission {
        admitted,
        queueFull,
        notLoaded,
        stopping
    };

    virtual ~ServiceJobRunner() = default;
    // Takes the job into the queue, or says why not; an admitted job is
    // completed sooner or later, also when the service stops.
    virtual Admission admit(const std::shared_ptr<ServiceJob> &job) = 0;
    // Stops the job, waiting or running; it completes as canceled.
    virtual void cancel(const std::shared_ptr<ServiceJob> &job) = 0;
    // The jobs admitted and not yet completed.
    virtual int pendingCount() = 0;
    // The models a request may name: the loaded one first.
    virtual QStringList modelNames() = 0;
};

// The HTTP side of `parlune-cli serve`: OpenAI's audio-transcription API on
// cpp-httplib, on a listening thread of its own and the library's pool of
// request threads. Each upload is streamed into the private temporary
// folder, bounded in size and in time, and removed when its request ends.
class HttpService {
public:
    struct Settings {
        QString token; // empty: none asked
        qint64 maxUploadBytes = 25 * 1024 * 1024;
        int requestThreads = 16;
        std::optional<QString> engineError; // the engine could not be loaded
    };

    HttpService(Settings settings, ServiceJobRunner *runner);
    ~HttpService();
    HttpService(const HttpService &) = delete;
    HttpService &operator=(const HttpService &) = delete;

    // Binds the address; false with `error` set when it cannot.
    bool bind(const QString &host, int port, QString *error);
    int port() const { return m_port; }
    // Serves on a thread of its own until stop().
    void start();
    // Stops accepting and waits for the requests in progress, whose runs
    // must have been completed or canceled (an upload still arriving is cut off).
    void stop();

private:
    void route();
    void serveAudio(const httplib::Request &request, httplib::Response &response, const httplib::ContentReader &reader,
                    SpeechTask task);
    bool isAuthorized(const httplib::Request &request) const;

    Settings m_settings;
    ServiceJobRunner *m_runner;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::jthread m_listener;
};
