/*
 * Serves transcription over HTTP from one speech engine kept loaded between requests. Requests
 * enter through admit(), which bounds their number and posts them to this object's event loop;
 * there startNext() takes them one at a time, switches the model if asked, and run() puts the
 * upload into a TranscriptionQueue. Changes in the task store lead through taskChanged() and end()
 * to finish(), which completes the job its HTTP thread waits for. m_admitted and m_stopping are
 * shared with those threads under m_admissionMutex, while m_waiting, m_current and m_running
 * belong to the event loop. readOptions() checks the command line before exec() starts it all.
 */
#include "ServeCommand.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

#include "CliSupport.h"
#include "CommandLine.h"
#include "ModelsCommand.h"
#include "engine/ModelCatalog.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "media/MediaInfo.h"
#include "media/TaskRecord.h"
#include "model/TaskStore.h"
#include "model/TerminationSignals.h"

using State = TranscriptionTask::State;

namespace {

// The name requests are matched against and answers report; a model without a name goes by its
// file instead.
QString nameOf(const ModelResources &models)
{
    return models.speechName.isEmpty() ? models.speechFile : models.speechName;
}

// Tokens are timed always: verbose_json's words need it, and a request must
// not wait for the engine to be loaded again.
TranscriptionQueue::ControllerFactory engineFactory(const ModelResources &models, int threads)
{
    // Both values are captured by copy, because the queue keeps the factory and calls it after the
    // function that built it has returned.
    return [models, threads] {
        auto controller = std::make_shared<TranscriptionController>(models);
        if (threads > 0)
            controller->whisperContext()->setThreadCount(threads);
        controller->whisperContext()->setTokenTimestamps(true);
        return controller;
    };
}

} // namespace

// Reads a byte count with an optional K, M or G in either case, in powers of 1024: "25M" becomes
// 25 and 1048576, so 26214400. Without a suffix the number is bytes.
std::optional<qint64> ServeCommand::parseSize(const QString &text)
{
    static const QList<QPair<QChar, qint64>> units{{u'K', 1024}, {u'M', 1024 * 1024}, {u'G', 1024 * 1024 * 1024}};
    QString digits = text.trimmed().toUpper();
    qint64 unit = 1;
    for (const auto &[suffix, factor] : units) {
        if (digits.endsWith(suffix)) {
            digits.chop(1);
            unit = factor;
        }
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // Dividing the limit of 2^40 bytes by the unit checks the range before multiplying, so the
    // product cannot overflow. With G the largest number is 1024; "2000G" is refused. Zero and
    // negative sizes are refused too.
    if (!ok || number < 1 || number > (qint64(1) << 40) / unit)
        return std::nullopt;
    return number * unit;
}

// Fills the options and returns nothing when the command may go on, or the exit code of a usage
// error already reported. Options not given keep the values the caller passed in.
std::optional<int> ServeCommand::readOptions(const CommandLine &line, Options *options)
{
    if (!line.positional().isEmpty())
        return CliSupport::usageError(QStringLiteral("serve takes no files"));
    if (line.isSet(QStringLiteral("listen"))) {
        const QString listen = line.value(QStringLiteral("listen"));
        // The last colon separates the port, since an IPv6 address has colons of its own:
        // "[::1]:8080" gives port 8080 and "[::1]", which loses its brackets below. Without a
        // colon, or with nothing before it, ok stays false and the text is refused.
        const qsizetype colon = listen.lastIndexOf(u':');
        bool ok = false;
        const int port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : 0;
        QString host = colon > 0 ? listen.left(colon) : QString();
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        // Port 0 is let through: the system then picks a free one, and exec() prints which. Host
        // names other than localhost are not looked up.
        if (!ok || port < 0 || port > 65535 || (host != QLatin1String("localhost") && QHostAddress(host).isNull()))
            return CliSupport::usageError(
                QStringLiteral("--listen needs ADDRESS:PORT (an IP address, or localhost), not \"%1\"").arg(listen));
        options->host = host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
        options->port = port;
    }
    if (line.isSet(QStringLiteral("token-file"))) {
        QString error;
        const QByteArray path = line.bytes(QStringLiteral("token-file"));
        const std::optional<QByteArray> token = CliSupport::readFile(path, &error);
        if (!token)
            return CliSupport::usageError(QStringLiteral("--token-file: %1").arg(error));
        // Trimming drops the newline an editor leaves at the end of the file; one that remains
        // inside means several lines. An empty token has to be refused here, because below it
        // stands for having no token.
        options->token = QString::fromUtf8(token->trimmed());
        if (options->token.isEmpty() || options->token.contains(u'\n'))
            return CliSupport::usageError(QStringLiteral("--token-file needs one line with the token"));
    }
    // Anyone who can reach another address could use the engine: only with a token.
    if (!QHostAddress(options->host).isLoopback() && options->token.isEmpty())
        return CliSupport::usageError(QStringLiteral("listening on %1 needs --token-file").arg(options->host));
    if (line.isSet(QStringLiteral("threads"))) {
        bool ok = false;
        options->threads = line.value(QStringLiteral("threads")).toInt(&ok);
        if (!ok || options->threads < 1 || options->threads > 256)
            return CliSupport::usageError(QStringLiteral("--threads needs a number from 1 to 256"));
    }
    if (line.isSet(QStringLiteral("max-upload"))) {
        const std::optional<qint64> size = parseSize(line.value(QStringLiteral("max-upload")));
        if (!size)
            return CliSupport::usageError(QStringLiteral("--max-upload needs a size such as 25M, 512K or 1G"));
        options->maxUploadBytes = *size;
    }
    if (line.isSet(QStringLiteral("max-queue"))) {
        bool ok = false;
        options->maxQueue = line.value(QStringLiteral("max-queue")).toInt(&ok);
        if (!ok || options->maxQueue < 1 || options->maxQueue > 64)
            return CliSupport::usageError(QStringLiteral("--max-queue needs a number from 1 to 64"));
    }
    if (line.isSet(QStringLiteral("no-vad")) && line.isSet(QStringLiteral("vad-model")))
        return CliSupport::usageError(QStringLiteral("--vad-model and --no-vad exclude each other"));
    return std::nullopt;
}

ServeCommand::ServeCommand(Options options) : m_options(std::move(options))
{
}

ServeCommand::~ServeCommand()
{
    // The HTTP threads wait on jobs this object completes: they end first.
    m_http.reset();
}

int ServeCommand::exec()
{
    WhisperContext::setConsoleLinesShown(false);
    const ModelResources models = m_options.models;
    const int threads =
        m_options.threads > 0 ? m_options.threads : WhisperContext::allCoresThreadCount(WhisperContext::usableCores());
    // The store comes before the queue, which is given a plain pointer to it.
    m_store = std::make_unique<TaskStore>();
    m_queue = std::make_unique<TranscriptionQueue>(
        m_store.get(), engineFactory(models, threads), [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        });
    // Set before the model names are gathered, as catalogueModel() reads it for its notes.
    m_loaded = models;
    connect(m_queue.get(), &TranscriptionQueue::engineReloaded, this, [this](bool succeeded) {
        // The callback is taken out of the member before it runs, because it may call reload()
        // itself and store the next one there, as startNext() does after a failed switch. Clearing
        // the member afterwards would lose that one.
        if (auto then = std::exchange(m_afterReload, nullptr))
            then(succeeded);
    });
    HttpService::Settings settings;
    settings.token = m_options.token;
    settings.maxUploadBytes = m_options.maxUploadBytes;
    // Room for every request that may wait, and for many more connections
    // meanwhile: an idle or stalling one holds a thread until its time-out
    // (2 s idle, 5 s within a request), and should not delay the others.
    settings.requestThreads = m_options.maxQueue + 40;
    // What requests may name: the loaded model and the catalogue's installed ones.
    m_modelNames = {nameOf(models)};
    for (const CatalogModel &model : ModelCatalog::load().speechModels()) {
        QString unused;
        // catalogueModel() serves here as the test for being installed; its note is not needed.
        // The starting model is already first in the list and is not added twice.
        if (model.name != nameOf(models) && catalogueModel(model.name, &unused))
            m_modelNames.append(model.name);
    }
    if (m_queue->hasEngineError()) {
        // The service answers 503 until it is started with a model that loads.
        const QString hint = ModelsCommand::downloadHint(models);
        settings.engineError = m_queue->engineErrorText();
        CliSupport::printError(hint.isEmpty() ? m_queue->engineErrorText() : m_queue->engineErrorText() + u' ' + hint);
    } else {
        // Set once, for the start. A later switch that fails does not clear it; run() asks the
        // queue itself for that case.
        m_engineLoaded = true;
    }
    m_http = std::make_unique<HttpService>(settings, this);
    QString error;
    // Binding comes before the event loop, so an address that cannot be used ends the command with
    // an error instead of a service nobody reaches.
    if (!m_http->bind(m_options.host, m_options.port, &error)) {
        CliSupport::printError(error);
        return exitFailure;
    }
    connect(m_store.get(), &TaskStore::taskChanged, this, [this](int, const QUuid &id) { taskChanged(id); });
    const auto *termination = new TerminationSignals(this);
    connect(termination, &TerminationSignals::received, this, &ServeCommand::stop);
    // Started after the store and the signals are connected, so no job can come in before its
    // result has a way back.
    m_http->start();
    const QString host = m_options.host.contains(u':') ? u'[' + m_options.host + u']' : m_options.host;
    // The address is the command's result: a script that asked for port 0 reads it.
    CliSupport::writeResult(QStringLiteral("http://%1:%2\n").arg(host).arg(m_http->port()).toUtf8());

    const int status = QCoreApplication::exec();
    {
        // The loop may have ended without stop(). Once the flag is set admit() takes no more jobs,
        // so the list copied below can no longer grow.
        const std::lock_guard lock(m_admissionMutex);
        m_stopping = true;
    }
    m_queue->shutDown();
    // Jobs posted after the loop's end never started: they end here.
    QList<std::shared_ptr<ServiceJob>> left;
    {
        // A copy, because finish() locks the same mutex and removes the job from m_admitted;
        // looping over the member would change the list underneath.
        const std::lock_guard lock(m_admissionMutex);
        left = m_admitted;
    }
    for (const auto &job : std::as_const(left))
        finish(job, ServiceOutcome::ended(ServiceOutcome::Kind::canceled));
    // Comes after the remaining jobs are completed, since HTTP threads may still be waiting for
    // them.
    m_http->stop();
    return status == 0 ? exitSuccess : status;
}

// Called from the HTTP threads. The checks and the append share one lock, so two requests cannot
// both take the last place, and no job slips in after m_stopping is set.
ServiceJobRunner::Admission ServeCommand::admit(const std::shared_ptr<ServiceJob> &job)
{
    const std::lock_guard lock(m_admissionMutex);
    if (m_stopping)
        return Admission::stopping;
    if (!m_engineLoaded)
        return Admission::notLoaded;
    // m_admitted holds a job until finish(), so the running one counts as well: with a limit of 1,
    // a second request is refused while the first is being transcribed.
    if (m_admitted.size() >= m_options.maxQueue)
        return Admission::queueFull;
    m_admitted.append(job);
    // Queued, so that enqueue() runs on this object's thread and after the mutex is released; a
    // direct call could reach finish(), which locks it again.
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);
    return Admission::admitted;
}

void ServeCommand::cancel(const std::shared_ptr<ServiceJob> &job)
{
    // Marked at once, which is enough for a job that has not started: startNext() and run() look
    // at the mark. The posted part deals with a job already in the queue.
    job->markCanceled();
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            // m_running has no lock and is therefore read on the event loop. key() gives a null id
            // for a job that is not running, whether still waiting or already ended.
            const QUuid id = m_running.key(job);
            if (!id.isNull())
                m_queue->cancel(id);
        },
        Qt::QueuedConnection);
}

QStringList ServeCommand::modelNames()
{
    const std::lock_guard lock(m_admissionMutex);
    return m_modelNames;
}

int ServeCommand::pendingCount()
{
    const std::lock_guard lock(m_admissionMutex);
    return int(m_admitted.size());
}

// The one way a job leaves the service: it gets its outcome and gives up its place in the count of
// admit(). Must be called without m_admissionMutex held.
void ServeCommand::finish(const std::shared_ptr<ServiceJob> &job, ServiceOutcome outcome)
{
    job->complete(std::move(outcome));
    const std::lock_guard lock(m_admissionMutex);
    m_admitted.removeOne(job);
}

void ServeCommand::enqueue(const std::shared_ptr<ServiceJob> &job)
{
    m_waiting.push_back(job);
    startNext();
}

// One job at a time from here on, so that one asking for another model
// reloads the engine between runs, never under a waiting one.
void ServeCommand::startNext()
{
    // m_current marks the engine as taken, by a run or by a reload. The loop goes on after jobs
    // that end at once, and stops when run() has queued a task or a reload is pending, as both
    // leave m_current set.
    while (!m_current && !m_waiting.empty()) {
        std::shared_ptr<ServiceJob> job = m_waiting.front();
        m_waiting.pop_front();
        bool stopping = false;
        {
            const std::lock_guard lock(m_admissionMutex);
            stopping = m_stopping;
        }
        // Canceled jobs are dropped before they could cause a model switch. While stopping, this
        // empties the whole waiting list.
        if (stopping || job->isCanceled()) {
            finish(job, ServiceOutcome::ended(ServiceOutcome::Kind::canceled));
            continue;
        }
        m_current = job;
        const QString asked = job->request().model;
        // A request without a model takes the one loaded at the moment, which may come from an
        // earlier request's switch.
        if (asked.isEmpty() || asked == nameOf(m_loaded)) {
            run(job, {});
            continue;
        }
        QString note;
        const std::optional<ModelResources> wanted = catalogueModel(asked, &note);
        if (!wanted) {
            // An unknown or uninstalled model does not fail the request: it runs with the loaded
            // one, and the note says so in the outcome.
            run(job, note);
            continue;
        }
        // The callback runs when the queue reports the reload. Until then m_current keeps other
        // jobs waiting, and the job is held by the copy in the lambda.
        reload(*wanted, [this, job, wanted, asked](bool loaded) {
            if (loaded) {
                m_loaded = *wanted;
                run(job, {});
                startNext(); // the job may have ended at once (unreadable media)
                return;
            }
            // The error text is read now, before the second reload can replace it.
            ServiceOutcome outcome = ServiceOutcome::ended(
                ServiceOutcome::Kind::notLoaded,
                QStringLiteral("model \"%1\" could not be loaded: %2").arg(asked, m_queue->engineErrorText()));
            // m_current stays set although its job is finished, so that nothing starts until the
            // first model is back. Whether that reload succeeded is not looked at here; run()
            // refuses jobs if it did not.
            finish(job, outcome);
            // Back to the model the service started with, for the requests after it.
            reload(m_options.models, [this](bool) {
                m_loaded = m_options.models;
                m_current.reset();
                startNext();
            });
        });
    }
}

// Finds the files of an installed catalogue model. When it returns nothing, the note tells the
// client why and which model was used instead.
std::optional<ModelResources> ServeCommand::catalogueModel(const QString &name, QString *note) const
{
    const QString loaded = nameOf(m_loaded);
    const ModelCatalog catalog = ModelCatalog::load();
    if (!catalog.find(name)) {
        *note = QStringLiteral("model \"%1\" is unknown; %2 was used").arg(name, loaded);
        return std::nullopt;
    }
    ModelResources models = ModelResources::forChoice(name, catalog);
    // The voice-activity choice of the command line holds for every model.
    models.vadModel = m_options.models.vadModel;
    if (!models.speechModel) {
        *note = QStringLiteral("model \"%1\" is not installed; %2 was used").arg(name, loaded);
        return std::nullopt;
    }
    return models;
}

void ServeCommand::reload(const ModelResources &models, std::function<void(bool)> then)
{
    // There is room for one callback, so a second reload must not begin before the first has
    // reported. startNext() ensures this through m_current.
    m_afterReload = std::move(then);
    m_queue->reloadEngine(engineFactory(
        models, m_options.threads > 0 ? m_options.threads
                                      : WhisperContext::allCoresThreadCount(WhisperContext::usableCores())));
}

// Checks the job and hands it to the queue, or refuses it. After a refusal m_current is free
// again, but starting the next job is left to the caller.
void ServeCommand::run(const std::shared_ptr<ServiceJob> &job, const QString &note)
{
    // For jobs that never became a task: nothing is in the store or in m_running yet, so end() is
    // not needed. The references are good because the lambda is used within this call alone.
    const auto refuse = [this, &job, &note](ServiceOutcome outcome) {
        outcome.note = note;
        outcome.modelName = nameOf(m_loaded);
        finish(job, std::move(outcome));
        m_current.reset();
    };
    // Checked again, since the client may have canceled during a model reload.
    if (job->isCanceled()) {
        refuse(ServiceOutcome::ended(ServiceOutcome::Kind::canceled));
        return;
    }
    const ServiceRequest &request = job->request();
    const QUrl url = QUrl::fromLocalFile(request.uploadPath);
    TranscriptionTask task = makeTaskRecordOfAnyName(url);
    task.options = request.runOptions;
    if (!task.fileType.isSupported()) {
        // The media reader's own error is preferred, as it tells more than the general text.
        const QString why = mediaDuration(request.uploadPath).error;
        refuse(ServiceOutcome::ended(ServiceOutcome::Kind::unreadable,
                                     why.isEmpty() ? QStringLiteral("not a supported audio or video file") : why));
        return;
    }
    // Only when a model switch failed and the one started with would not load again.
    if (m_queue->hasEngineError() || !m_queue->transcriptionController()) {
        refuse(ServiceOutcome::ended(ServiceOutcome::Kind::notLoaded, m_queue->engineErrorText()));
        return;
    }
    const std::shared_ptr<WhisperContext> context = m_queue->transcriptionController()->whisperContext();
    // Counted with the loaded model's context, so this has to follow any model switch. A prompt
    // over the limit is refused instead of being cut.
    const int promptTokens = context->promptTokenCount(request.runOptions.vocabulary);
    if (promptTokens > context->promptTokenLimit()) {
        refuse(ServiceOutcome::ended(ServiceOutcome::Kind::badRequest,
                                     QStringLiteral("the prompt is %1 tokens long; the model takes at most %2")
                                         .arg(promptTokens)
                                         .arg(context->promptTokenLimit()),
                                     QStringLiteral("prompt")));
        return;
    }
    // Both entries come before the task reaches the store and the queue: taskChanged() ignores ids
    // missing from m_running, so a change signalled during the appends would be lost.
    m_notes.insert(task.id, note);
    m_running.insert(task.id, job);
    m_store->append(task);
    m_queue->append(task, request.sourceAudio);
    m_queue->startMonitoring();
}

void ServeCommand::taskChanged(const QUuid &id)
{
    // Runs for each change of a task, progress included, and acts on the three final states. end()
    // takes the id out of m_running, so later signals for the same task stop here.
    const std::optional<TranscriptionTask> task = m_store->task(id);
    if (!task || !m_running.contains(id))
        return;
    switch (task->state.kind()) {
    case State::Kind::done: {
        ServiceOutcome outcome = ServiceOutcome::ended(ServiceOutcome::Kind::done);
        // Read before end(), whose posted step removes the task from the store.
        outcome.transcription = m_store->transcription(id);
        outcome.durationSeconds = task->duration;
        end(id, std::move(outcome));
        return;
    }
    case State::Kind::error:
        end(id, ServiceOutcome::ended(ServiceOutcome::Kind::failed, task->state.message()));
        return;
    case State::Kind::canceled: end(id, ServiceOutcome::ended(ServiceOutcome::Kind::canceled)); return;
    default: return;
    }
}

void ServeCommand::end(const QUuid &id, ServiceOutcome outcome)
{
    outcome.note = m_notes.take(id);
    // Still the model this job ran with, as no reload can begin before m_current is reset.
    outcome.modelName = nameOf(m_loaded);
    finish(m_running.take(id), std::move(outcome));
    m_current.reset();
    // Out of the store's own signal; the store holds no finished transcription.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_store->remove(id);
            // When stopping, the quit is posted first; startNext() then cancels the jobs still
            // waiting.
            quitWhenIdle();
            startNext();
        },
        Qt::QueuedConnection);
}

void ServeCommand::stop(int)
{
    {
        const std::lock_guard lock(m_admissionMutex);
        // A second signal changes nothing while the first is being carried out.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    // The canceled task comes back through taskChanged() and end(), which then lets the loop quit.
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        m_queue->cancel(it.key());
    quitWhenIdle();
}

// Called when stopping begins and after each task's end, so the loop quits at once if nothing
// runs, else after the running task. A job waiting for a reload is not in m_running and does not
// hold this up; exec() ends it after the loop.
void ServeCommand::quitWhenIdle()
{
    bool stopping = false;
    {
        const std::lock_guard lock(m_admissionMutex);
        stopping = m_stopping;
    }
    if (stopping && m_running.isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
