/*
 * Answers transcription requests over HTTP: it takes in a multipart upload, hands the run to a
 * ServiceJobRunner and turns the outcome into a reply. The constructor registers the routes,
 * bind() takes the port, start() listens on a separate thread and stop() ends that, in this order.
 * An audio request stays on one pool thread from its first check to its reply: the body is
 * streamed to a temporary file, the fields are checked, and the thread then waits for the job.
 * Requests share the settings, which do not change after construction, and the runner.
 */
#include "HttpService.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>

#include "PeerConnection.h"
#include "ServiceReply.h"
#include "model/TemporaryFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client that stalls for this long on one read is dropped.
constexpr time_t readTimeoutSeconds = 5;
// A body must arrive within a few seconds plus its length at this pace: a
// client that trickles it (a byte a second stays within every read's
// time-out) cannot hold a request thread long.
constexpr auto uploadGrace = std::chrono::seconds(3);
constexpr qint64 minimumBytesPerSecond = 16 * 1024;
// Every field but the file is short.
constexpr std::size_t maxFieldBytes = 64 * 1024;
// How often a waiting request looks whether its client is still there.
constexpr auto disconnectCheck = std::chrono::milliseconds(100);

void reply(httplib::Response &response, const ServiceReply &content)
{
    response.status = content.status;
    response.set_content(content.body, content.contentType.c_str());
}

// `parameter` names the form field at fault; it stays empty when the request as a whole is
// refused.
void replyError(httplib::Response &response, int status, const QString &message, const QString &parameter = {})
{
    reply(response, ServiceReply::error(status, message, parameter));
}

// The extension of the client's file name, for the upload's own name: the
// media kind is told by it first. Letters and digits only, or none.
QString safeExtension(const std::string &fileName)
{
    // Only what follows the last dot counts: "talk.tar.GZ" gives "gz". A name without a usable
    // extension is no error, the upload is then simply kept without one.
    QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    if (suffix.isEmpty() || suffix.size() > 8)
        return {};
    for (const QChar c : suffix) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    }
    return suffix;
}

// The upload's file, removed when the request ends, whatever way it ends.
class Upload {
public:
    ~Upload() { discard(); }
    bool open(const QString &extension)
    {
        // The path is stored before the file is opened, so discard() knows it from then on,
        // whatever happens next.
        m_path = TemporaryFolder::newFilePath(extension);
        if (m_path.isEmpty())
            return false;
        m_file = std::fopen(QFile::encodeName(m_path).constData(), "wb");
        return m_file != nullptr;
    }
    bool write(const char *data, std::size_t length)
    {
        // Counted before writing: after a failed write this is what arrived, not what is on the
        // disk.
        m_bytes += qint64(length);
        return m_file && std::fwrite(data, 1, length, m_file) == length;
    }
    bool close()
    {
        if (!m_file)
            return false;
        // Closing flushes the last buffered bytes, so a full disk may show only here. The handle
        // is dropped even on failure, since it must not be used after fclose.
        const bool written = std::fclose(m_file) == 0;
        m_file = nullptr;
        return written;
    }
    // Closes before removing and clears both members, so a second call, or the destructor after
    // it, does nothing.
    void discard()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        m_path.clear();
    }
    // Still set after close(): the job reads the file by this path until discard() removes it.
    const QString &path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    bool isOpen() const { return m_file != nullptr; }

private:
    QString m_path;
    std::FILE *m_file = nullptr;
    qint64 m_bytes = 0;
};

// What the multipart body held: the file went to the upload, the rest here.
struct Fields {
    // One value for each name; a repeated field replaces the earlier one. The granularities are a
    // list because there each repetition counts.
    std::map<std::string, std::string> values;
    std::vector<std::string> granularities;
    bool hasFile = false;
    std::string fileName;

    // A missing field and a blank one both come out empty, so callers need only isEmpty().
    QString value(const char *name) const
    {
        const auto found = values.find(name);
        return found == values.end() ? QString() : QString::fromStdString(found->second).trimmed();
    }
};

// Cuts off the body's reading when it has not come by its deadline.
class UploadDeadline {
public:
    // The watch thread keeps a reference to `client`, which must therefore outlive this object.
    UploadDeadline(const PeerConnection &client, qint64 bytes)
    {
        // Counted in milliseconds so that small bodies get their share too: 8 KiB adds 500 ms to
        // the three seconds, and 25 MiB adds 1600 seconds.
        const auto deadline =
            Clock::now() + uploadGrace + std::chrono::milliseconds(bytes * 1000 / minimumBytesPerSecond);
        m_watch = std::jthread([this, &client, deadline](const std::stop_token &stop) {
            // Mutex and condition variable can be local because nobody notifies them: only the
            // deadline or the stop token ends the wait. The predicate is always false, so the wait
            // returns false in both cases and the token has to tell them apart.
            std::mutex mutex;
            std::unique_lock lock(mutex);
            if (!std::condition_variable_any().wait_until(lock, stop, deadline, [] { return false; })) {
                if (!stop.stop_requested()) {
                    m_passed = true;
                    // Wakes the request thread, which may be blocked reading the body; its read
                    // then fails instead of waiting for more.
                    client.shutDownReading();
                }
            }
        });
    }
    // Reading is over: the watch ends.
    void end()
    {
        // Called by serveAudio() and again by the destructor, hence the joinable() check. After
        // the join hasPassed() can no longer change.
        m_watch.request_stop();
        if (m_watch.joinable())
            m_watch.join();
    }
    ~UploadDeadline() { end(); }
    bool hasPassed() const { return m_passed; }

private:
    // Declared before the thread, so it is destroyed after it and the thread never writes to a
    // dead flag.
    std::atomic<bool> m_passed = false;
    std::jthread m_watch;
};

// The body's length as the client said it; nullopt when it said none (chunked).
std::optional<qint64> declaredLength(const httplib::Request &request)
{
    // A length that is negative or not a number also gives nullopt and is then treated like a body
    // of unknown length.
    if (!request.has_header("Content-Length"))
        return std::nullopt;
    const QByteArray text = QByteArray::fromStdString(request.get_header_value("Content-Length"));
    bool ok = false;
    const qint64 length = text.toLongLong(&ok);
    return ok && length >= 0 ? std::optional(length) : std::nullopt;
}

// Why reading a body stopped early.
enum class ReadProblem {
    // The reading callbacks set one of these and return false to stop the reader; tooSlow is set
    // afterwards from the deadline. If the reader fails while this is still `none`, the body
    // itself was broken or cut off.
    none,
    tooLarge,
    tooSlow,
    fieldTooLong,
    unwritable
};

} // namespace

// `runner` is not owned and has to outlive the service.
HttpService::HttpService(Settings settings, ServiceJobRunner *runner)
    : m_settings(std::move(settings)),
      m_runner(runner),
      m_server(std::make_unique<httplib::Server>())
{
    // Copied so that the lambda holds the number itself and not `this`. The server calls it when
    // it begins to listen, and owns the pool it returns.
    const int threads = m_settings.requestThreads;
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    // The body's bound with room for the multipart framing around the file.
    m_server->set_payload_max_length(std::size_t(m_settings.maxUploadBytes) + maxFieldBytes);
    m_server->set_read_timeout(readTimeoutSeconds, 0);
    m_server->set_write_timeout(readTimeoutSeconds, 0);
    // A kept-alive connection occupies a pool thread while idle, so it is given up after two
    // seconds.
    m_server->set_keep_alive_timeout(2);
    m_server->set_keep_alive_max_count(100);
    route();
}

HttpService::~HttpService()
{
    // Needed before the members go: the listener's own destructor would join a thread that nobody
    // had told to end.
    stop();
}

bool HttpService::bind(const QString &host, int port, QString *error)
{
    const std::string address = host.toStdString();
    // Port 0 lets the system choose a free port, which port() then reports. Both branches leave -1
    // on failure.
    if (port == 0)
        m_port = m_server->bind_to_any_port(address);
    else
        m_port = m_server->bind_to_port(address, port) ? port : -1;
    if (m_port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(host).arg(port);
        return false;
    }
    // The library listens with a backlog of 5: a burst of clients overflowed
    // it, and the kernel reset some of their connections.
    PeerConnection::listening(m_port).setBacklog(SOMAXCONN);
    return true;
}

void HttpService::start()
{
    // Needs a successful bind() before it, as it listens on the socket bound there.
    m_listener = std::jthread([this] { m_server->listen_after_bind(); });
}

void HttpService::stop()
{
    m_stopping = true;
    // Without start(), or on a second call, there is no thread to end. The server must be stopped
    // before the join, which would otherwise wait forever.
    if (m_listener.joinable()) {
        m_server->stop();
        m_listener.join();
    }
}

bool HttpService::isAuthorized(const httplib::Request &request) const
{
    // An empty token turns the check off. Otherwise the whole header must match exactly, and a
    // missing one reads as empty and fails.
    if (m_settings.token.isEmpty())
        return true;
    return request.get_header_value("Authorization") == "Bearer " + m_settings.token.toStdString();
}

void HttpService::route()
{
    // The library's own refusals (a body over the bound, a request it cannot
    // parse, an unknown path) in the API's error shape.
    m_server->set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // The library calls this for each error status, also those our own handlers set. Their
        // replies already have a body and must not be overwritten.
        if (!response.body.empty())
            return;
        switch (response.status) {
        case 413: replyError(response, 413, QStringLiteral("the upload is larger than the service takes")); break;
        case 404: replyError(response, 404, QStringLiteral("no such endpoint")); break;
        default: replyError(response, response.status, QStringLiteral("the request could not be read")); break;
        }
    });
    // An exception leaving a handler ends as a plain 500; its text is not passed to the client.
    m_server->set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, const std::exception_ptr &) {
            replyError(response, 500, QStringLiteral("the request failed"));
        });
    // Answers without asking for a token, unlike the other routes. An engine that could not be
    // loaded gives 503 with the reason.
    m_server->Get("/health", [this](const httplib::Request &, httplib::Response &response) {
        if (m_settings.engineError)
            replyError(response, 503, *m_settings.engineError);
        else
            response.set_content(
                QStringLiteral(R"({"status":"ok","pending":%1})").arg(m_runner->pendingCount()).toStdString(),
                "application/json");
    });
    m_server->Get("/v1/models", [this](const httplib::Request &request, httplib::Response &response) {
        if (!isAuthorized(request)) {
            replyError(response, 401, QStringLiteral("a valid bearer token is needed"));
            return;
        }
        QJsonArray models;
        // Without an engine the list is empty, and the status is still 200.
        if (!m_settings.engineError) {
            for (const QString &name : m_runner->modelNames())
                models.append(QJsonObject{{QStringLiteral("id"), name},
                                          {QStringLiteral("object"), QStringLiteral("model")},
                                          {QStringLiteral("created"), 0},
                                          {QStringLiteral("owned_by"), QStringLiteral("parlune")}});
        }
        const QJsonObject list{{QStringLiteral("object"), QStringLiteral("list")}, {QStringLiteral("data"), models}};
        response.set_content(QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    // Taking a ContentReader leaves the body unread when the handler starts, so a request can be
    // refused before its upload is received.
    m_server->Post("/v1/audio/transcriptions", [this](const httplib::Request &request, httplib::Response &response,
                                                      const httplib::ContentReader &reader) {
        serveAudio(request, response, reader, SpeechTask::transcribe);
    });
    m_server->Post("/v1/audio/translations", [this](const httplib::Request &request, httplib::Response &response,
                                                    const httplib::ContentReader &reader) {
        serveAudio(request, response, reader, SpeechTask::translate);
    });
}

void HttpService::serveAudio(const httplib::Request &request, httplib::Response &response,
                             const httplib::ContentReader &reader, SpeechTask task)
{
    if (!isAuthorized(request)) {
        replyError(response, 401, QStringLiteral("a valid bearer token is needed"));
        return;
    }
    if (!request.is_multipart_form_data()) {
        replyError(response, 400, QStringLiteral("the request must be multipart/form-data"));
        return;
    }
    // The same bound as the constructor sets, 26214400 + 65536 bytes by default. A declared length
    // above it is refused before the body is read.
    const qint64 bodyLimit = m_settings.maxUploadBytes + qint64(maxFieldBytes);
    const std::optional<qint64> length = declaredLength(request);
    if (length && *length > bodyLimit) {
        replyError(response, 413, QStringLiteral("the upload is larger than the service takes"),
                   QStringLiteral("file"));
        return;
    }
    // The order of these locals matters: `client` is destroyed after `deadline`, whose thread uses
    // it. A body of unknown length gets the time of the largest one allowed.
    const PeerConnection client(request.remote_addr, request.remote_port, request.local_port);
    UploadDeadline deadline(client, length.value_or(bodyLimit));
    Upload upload;
    Fields fields;
    ReadProblem problem = ReadProblem::none;
    // Where the current part's data goes when it is not the file. It is set anew for each part, so
    // growth of the granularity list cannot leave it dangling.
    std::string *field = nullptr;
    bool inFile = false;
    // The reader calls the first function at the head of each part and the second for each piece
    // of its content, perhaps many times; returning false from either ends the reading.
    const bool read = reader(
        [&](const httplib::MultipartFormData &part) {
            // Only the first part named "file" is the upload. A further one is kept as an ordinary
            // field and falls under the field bound.
            inFile = part.name == "file" && !fields.hasFile;
            field = nullptr;
            if (inFile) {
                fields.hasFile = true;
                fields.fileName = part.filename;
                if (!upload.open(safeExtension(part.filename))) {
                    problem = ReadProblem::unwritable;
                    return false;
                }
                return true;
            }
            if (part.name == "timestamp_granularities[]" || part.name == "timestamp_granularities") {
                fields.granularities.emplace_back();
                field = &fields.granularities.back();
            } else {
                field = &fields.values[part.name];
                // A repeated name starts over, otherwise its values would run together.
                field->clear();
            }
            return true;
        },
        [&](const char *data, std::size_t length) {
            if (inFile) {
                // Checked before writing, so the file never grows past the bound. The server's own
                // bound cannot replace this, as it includes the room for framing and fields.
                if (upload.bytes() + qint64(length) > m_settings.maxUploadBytes) {
                    problem = ReadProblem::tooLarge;
                    return false;
                }
                if (!upload.write(data, length)) {
                    problem = ReadProblem::unwritable;
                    return false;
                }
                return true;
            }
            if (field && field->size() + length > maxFieldBytes) {
                problem = ReadProblem::fieldTooLong;
                return false;
            }
            if (field)
                field->append(data, length);
            return true;
        });
    // The watch ends before its result is read, so it cannot fire in between, nor later during a
    // run that outlasts the deadline.
    deadline.end();
    // Takes precedence: a cut connection makes the reader fail too, and would otherwise be
    // reported as an unreadable body.
    if (deadline.hasPassed())
        problem = ReadProblem::tooSlow;
    // Closed before the job gets the path, so that all the data is in the file. With no file open
    // there is nothing that could fail.
    const bool closed = upload.isOpen() ? upload.close() : true;
    switch (problem) {
    case ReadProblem::tooLarge:
        replyError(response, 413, QStringLiteral("the upload is larger than the service takes"),
                   QStringLiteral("file"));
        return;
    case ReadProblem::tooSlow: replyError(response, 408, QStringLiteral("the upload came too slowly")); return;
    case ReadProblem::fieldTooLong: replyError(response, 400, QStringLiteral("a field is too long")); return;
    case ReadProblem::unwritable: replyError(response, 500, QStringLiteral("the upload could not be kept")); return;
    case ReadProblem::none: break;
    }
    if (!read || !closed) {
        replyError(response, 400, QStringLiteral("the multipart body could not be read"));
        return;
    }
    if (!fields.hasFile || upload.bytes() == 0) {
        replyError(response, 400, QStringLiteral("a non-empty file is needed"), QStringLiteral("file"));
        return;
    }
    const QString format =
        fields.value("response_format").isEmpty() ? QStringLiteral("json") : fields.value("response_format");
    if (!ServiceReply::formats().contains(format)) {
        replyError(response, 400,
                   QStringLiteral("response_format must be one of %1").arg(ServiceReply::formats().join(u", ")),
                   QStringLiteral("response_format"));
        return;
    }
    bool words = false;
    for (const std::string &granularity : fields.granularities) {
        // "segment" is accepted but changes nothing; one "word" among the values is enough to ask
        // for words.
        if (granularity == "word")
            words = true;
        else if (granularity != "segment") {
            replyError(response, 400, QStringLiteral("timestamp_granularities[] takes word and segment"),
                       QStringLiteral("timestamp_granularities[]"));
            return;
        }
    }
    if (!fields.value("temperature").isEmpty()) {
        bool ok = false;
        const double temperature = fields.value("temperature").toDouble(&ok);
        if (!ok || temperature < 0 || temperature > 1) {
            replyError(response, 400, QStringLiteral("temperature must be a number from 0 to 1"),
                       QStringLiteral("temperature"));
            return;
        }
    }
    ServiceRequest asked;
    asked.uploadPath = upload.path();
    asked.runOptions.task = task;
    asked.runOptions.vocabulary = fields.value("prompt");
    if (!fields.value("language").isEmpty()) {
        const std::optional<SourceAudio> language = SourceAudio::find(fields.value("language"));
        if (!language) {
            replyError(response, 400, QStringLiteral("unknown language \"%1\"").arg(fields.value("language")),
                       QStringLiteral("language"));
            return;
        }
        asked.sourceAudio = *language;
    }
    // The client's words go into a header: printable ASCII only, short.
    QString model = fields.value("model").left(64);
    for (QChar &c : model) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            c = u'?';
    }
    asked.model = model;

    // Shared with the runner, which completes the job from its side while this thread waits.
    const auto job = std::make_shared<ServiceJob>(asked);
    // Only an admitted job will be completed, so the other answers must return before the wait
    // below.
    switch (m_runner->admit(job)) {
    case ServiceJobRunner::Admission::queueFull:
        replyError(response, 429, QStringLiteral("the queue is full; try again later"));
        return;
    case ServiceJobRunner::Admission::notLoaded:
        replyError(response, 503, m_settings.engineError.value_or(QStringLiteral("the engine is not loaded")));
        return;
    case ServiceJobRunner::Admission::stopping:
        replyError(response, 503, QStringLiteral("the service is stopping"));
        return;
    case ServiceJobRunner::Admission::admitted: break;
    }
    std::optional<ServiceOutcome> outcome;
    bool canceled = false;
    // Wakes every 100 ms to look at the connection. After a cancel, sent once at most, it goes on
    // waiting until the job completes: returning earlier would remove the upload while the run may
    // still read it.
    while (!(outcome = job->waitFor(disconnectCheck))) {
        if (!canceled && client.isClosed()) {
            canceled = true;
            m_runner->cancel(job);
        }
    }
    // Set whatever the outcome, so a failed run can carry these headers too.
    if (!outcome->modelName.isEmpty())
        response.set_header("X-Parlune-Model", outcome->modelName.toStdString());
    if (!outcome->note.isEmpty())
        response.set_header("X-Parlune-Note", outcome->note.toStdString());
    switch (outcome->kind) {
    // The only kind for which the transcription is dereferenced.
    case ServiceOutcome::Kind::done:
        reply(response, ServiceReply::transcription(*outcome->transcription, format, words, outcome->durationSeconds));
        return;
    case ServiceOutcome::Kind::badRequest: replyError(response, 400, outcome->message, outcome->parameter); return;
    case ServiceOutcome::Kind::unreadable: replyError(response, 415, outcome->message, QStringLiteral("file")); return;
    case ServiceOutcome::Kind::failed: replyError(response, 500, outcome->message); return;
    case ServiceOutcome::Kind::notLoaded: replyError(response, 503, outcome->message); return;
    // Also reached when the client has gone and its job was canceled above; then nobody is left to
    // read the reply.
    case ServiceOutcome::Kind::canceled:
        replyError(response, 503, QStringLiteral("the run was canceled: the service is stopping"));
        return;
    }
}
