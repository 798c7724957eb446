#include "TranscriptionQueue.h"

#include <QCoreApplication>

#include <tuple>

#include "TranscriptionController.h"
#include "model/Log.h"
#include "model/PostedCall.h"
#include "model/TaskStore.h"

using State = TranscriptionTask::State;

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

TranscriptionQueue::TranscriptionQueue(TaskStore *store, QObject *parent)
    : TranscriptionQueue(
        store, [] { return std::make_shared<TranscriptionController>(); },
        [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        },
        parent)
{
}

TranscriptionQueue::TranscriptionQueue(TaskStore *store, const ControllerFactory &controllerFactory,
                                       ExecutorFactory executorFactory, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_executorFactory(std::move(executorFactory))
{
    connect(m_store, &TaskStore::taskAboutToBeRemoved, this, [this](int, const QUuid &id) { taskLeaving(id); });
    startEngine(controllerFactory);
}

TranscriptionQueue::~TranscriptionQueue()
{
    shutDown();
}

namespace {

// The controller, or the description of why it could not start.
std::pair<std::shared_ptr<TranscriptionController>, std::optional<QString>>
makeController(const TranscriptionQueue::ControllerFactory &controllerFactory)
{
    try {
        return {controllerFactory(), std::nullopt};
    } catch (const TranscriptionControllerError &error) {
        qCCritical(lcMain, "Engine unavailable: %s", qUtf8Printable(Log::privateValue(error.localizedDescription())));
        return {nullptr, error.localizedDescription()};
    }
}

} // namespace

void TranscriptionQueue::startEngine(const ControllerFactory &controllerFactory)
{
    std::tie(m_transcriptionController, m_engineError) = makeController(controllerFactory);
}

void TranscriptionQueue::reloadEngine(ControllerFactory factory)
{
    const bool wasLoading = isEngineLoading();
    m_pendingEngine = std::move(factory);
    if (!wasLoading)
        Q_EMIT engineLoadingChanged();
    loadPendingEngine();
}

void TranscriptionQueue::loadPendingEngine()
{
    // A session uses the engine to its end; one load at a time.
    if (!m_pendingEngine || m_running || m_loading)
        return;
    qCInfo(lcMain, "Reload engine");
    m_loading = true;
    // The old engine goes first: two large models need not fit side by side.
    m_transcriptionController.reset();
    m_loader = std::jthread([this, factory = std::move(m_pendingEngine)] {
        // Named, not bound: a lambda cannot capture structured bindings everywhere.
        const auto made = makeController(factory);
        const auto controller = made.first;
        const auto error = made.second;
        // Posted to this object: dropped if it is gone, and shutDown() joins
        // this thread before it goes.
        postCall(this, [this, controller, error] { engineLoaded(controller, error); });
    });
    m_pendingEngine = nullptr;
}

void TranscriptionQueue::engineLoaded(const std::shared_ptr<TranscriptionController> &controller,
                                      const std::optional<QString> &error)
{
    // A word from a load that shutDown() already waited for.
    if (!m_loading)
        return;
    // The loader has made its last call: joining only waits for it to return.
    m_loader.join();
    m_loading = false;
    m_transcriptionController = controller;
    m_engineError = error;
    qCInfo(lcMain, "Engine %s", controller ? "reloaded" : "unavailable after reload");
    Q_EMIT engineErrorChanged();
    if (m_pendingEngine) {
        loadPendingEngine();
        return;
    }
    Q_EMIT engineLoadingChanged();
    Q_EMIT engineReloaded(controller != nullptr);
    if (controller)
        retryWaitingForEngine();
    takeNext();
}

void TranscriptionQueue::retryWaitingForEngine()
{
    // Only those still failed: one the user queued again or deleted meanwhile is left alone.
    for (const QUuid &id : std::exchange(m_waitingForEngine, {})) {
        const std::optional<TranscriptionTask> task = m_store->task(id);
        if (task && task->isRetryable()) {
            qCInfo(lcMain, "Retry task#%s now that the engine runs", qUtf8Printable(idText(id)));
            append(*task, task->sourceAudio.value_or(SourceAudio::autoDetect()));
        }
    }
}

void TranscriptionQueue::taskLeaving(const QUuid &id)
{
    endCurrentRun(id);
    m_currentRuns.remove(id);
    m_waitingForEngine.removeOne(id);
}

void TranscriptionQueue::startMonitoring()
{
    if (m_monitoring)
        return;
    qCInfo(lcMain, "Start monitoring");
    m_monitoring = true;
    Q_EMIT isMonitoringChanged();
    takeNext();
}

void TranscriptionQueue::stopMonitoring()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    qCInfo(lcMain, "End monitoring");
    Q_EMIT isMonitoringChanged();
}

void TranscriptionQueue::shutDown()
{
    stopMonitoring();
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    m_running.reset();
    if (m_loader.joinable())
        m_loader.join();
    m_loading = false;
    m_pendingEngine = nullptr;
}

void TranscriptionQueue::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    qCInfo(lcMain, "Queue %s", held ? "held for a recording" : "released");
    if (!held) {
        QMetaObject::invokeMethod(this, &TranscriptionQueue::takeNext, Qt::QueuedConnection);
        return;
    }
    if (!m_running)
        return;
    // The running task starts again after the recording, as a new run: the
    // stopped one's reports are dropped.
    const QUuid id = m_running->id;
    endCurrentRun(id);
    const RunToken run = ++m_lastRun;
    m_currentRuns.insert(id, run);
    m_store->setState(id, State::queued());
    m_taskQueue.push_front({id, run});
}

void TranscriptionQueue::transcribeAgain(const QUuid &id, const SourceAudio &sourceAudio)
{
    const std::optional<TranscriptionTask> stored = m_store->task(id);
    if (!stored || !stored->state.is(State::Kind::done))
        return;
    qCInfo(lcMain, "Transcribe again task#%s", qUtf8Printable(idText(id)));
    TranscriptionTask entry = *stored;
    entry.state = State::notStarted();
    append(entry, sourceAudio);
}

void TranscriptionQueue::append(const TranscriptionTask &task, const SourceAudio &sourceAudio)
{
    const std::optional<TranscriptionTask> stored = m_store->task(task.id);
    if (!(task.isStartable() || task.isRetryable()) || !stored)
        return;
    qCInfo(lcMain, "Append task#%s", qUtf8Printable(idText(task.id)));
    m_waitingForEngine.removeOne(task.id);
    endCurrentRun(task.id);
    const RunToken run = ++m_lastRun;
    m_currentRuns.insert(task.id, run);
    TranscriptionTask entry = *stored;
    entry.sourceAudio = sourceAudio;
    entry.state = State::queued();
    entry.interrupted = false;
    m_store->replace(entry);
    m_taskQueue.push_back({task.id, run});
    // The monitor takes it on a later turn of the event loop, never inside the caller.
    QMetaObject::invokeMethod(this, &TranscriptionQueue::takeNext, Qt::QueuedConnection);
}

void TranscriptionQueue::transcribe(const QList<QUuid> &ids, const SourceAudio &sourceAudio)
{
    QStringList idTexts;
    for (const QUuid &id : ids)
        idTexts.append(idText(id));
    qCInfo(lcMain, "Transcribe ids [%s], %s", qUtf8Printable(idTexts.join(QLatin1String(", "))),
           qUtf8Printable(sourceAudio.name));
    QList<TranscriptionTask> found;
    for (const TranscriptionTask &task : m_store->tasks()) {
        if (ids.contains(task.id))
            found.append(task);
    }
    qCInfo(lcMain, "Found %lld task(s)", static_cast<long long>(found.size()));
    // Queued in list order.
    for (const TranscriptionTask &task : std::as_const(found))
        append(task, sourceAudio);
}

void TranscriptionQueue::cancel(const QUuid &id)
{
    const std::optional<TranscriptionTask> task = m_store->task(id);
    if (!task || !task->isActive())
        return;
    qCInfo(lcMain, "Cancel task#%s", qUtf8Printable(idText(id)));
    endCurrentRun(id);
    m_store->setState(id, State::canceled());
}

void TranscriptionQueue::endCurrentRun(const QUuid &id)
{
    // The token stays until a new run replaces it or the task goes: a stale
    // session's reports then find a cancelled task and are dropped.
    if (m_running && m_running->id == id) {
        // The session's own stop callback reaches the engine; nobody waits here.
        m_worker.request_stop();
    }
}

bool TranscriptionQueue::isTaskCanceled(const TranscriptionTask &task, RunToken run) const
{
    const qsizetype row = m_store->indexOf(task.id);
    return row < 0 || m_currentRuns.value(task.id) != run || m_store->tasks().at(row).isCanceled();
}

// A run changes the task's state only: what else the list knows of the task
// (its file's place, its times) may have changed since the run took its copy.
void TranscriptionQueue::update(const TranscriptionTask &task, RunToken run)
{
    if (isTaskCanceled(task, run))
        return;
    m_store->setState(task.id, task.state);
}

void TranscriptionQueue::finished(const TranscriptionTask &task, RunToken run,
                                  std::shared_ptr<const Transcription> transcription)
{
    if (isTaskCanceled(task, run))
        return;
    TranscriptionTask entry = *m_store->task(task.id);
    entry.state = task.state;
    entry.finishedAt = QDateTime::currentDateTimeUtc();
    entry.modelName = m_transcriptionController ? m_transcriptionController->modelName() : QString();
    m_store->finish(entry, transcription);
}

void TranscriptionQueue::windowStarted(const TranscriptionTask &task, RunToken run, std::int64_t start,
                                       std::int64_t end, std::int64_t total)
{
    if (!isTaskCanceled(task, run))
        Q_EMIT windowStarted(task.id, start, end, total);
}

void TranscriptionQueue::takeNext()
{
    // Tasks wait for an engine being loaded, and for a recording's end.
    if (isEngineLoading() || m_held)
        return;
    while (m_monitoring && !m_running && !m_taskQueue.empty()) {
        const QueuedRun next = m_taskQueue.front();
        m_taskQueue.pop_front();
        qCInfo(lcMain, "monitor task#%s", qUtf8Printable(idText(next.id)));
        const std::optional<TranscriptionTask> task = m_store->task(next.id);
        if (!task)
            continue;
        // Only the current run of a task still waiting runs: one cancelled
        // and queued again stands in the queue twice but runs once.
        if (m_currentRuns.value(next.id) != next.run || !task->state.is(State::Kind::queued)) {
            qCInfo(lcMain, "Not Process task#%s", qUtf8Printable(idText(next.id)));
            continue;
        }
        runTask(*task, next.run);
    }
    if (m_monitoring && !m_running && m_taskQueue.empty())
        Q_EMIT idle();
}

void TranscriptionQueue::runTask(const TranscriptionTask &task, RunToken run)
{
    qCInfo(lcMain, "Transcribe Task #%s", qUtf8Printable(idText(task.id)));
    if (!m_transcriptionController) {
        if (!m_waitingForEngine.contains(task.id))
            m_waitingForEngine.append(task.id);
        m_store->setState(task.id, State::error(m_engineError.value_or(QCoreApplication::translate(
                                       "TranscriptionQueue", "The transcription engine could not be started."))));
        return;
    }
    const SourceAudio sourceAudio = task.sourceAudio.value_or(SourceAudio::autoDetect());
    std::shared_ptr<TranscriptionWorkExecutor> session = m_executorFactory(m_transcriptionController);
    m_running = QueuedRun{task.id, run};
    m_worker = std::jthread([this, session, task, sourceAudio, run](std::stop_token stop) {
        const DelegateLink link(this, this, run, std::move(stop));
        // Nothing thrown on the worker may end the process: the task fails
        // (its converted audio goes as the session unwinds) and the next runs.
        try {
            session->run(task, sourceAudio, link);
        } catch (const std::exception &error) {
            qCCritical(lcMain, "Task #%s failed: %s", qUtf8Printable(idText(task.id)),
                       qUtf8Printable(Log::privateValue(QString::fromLocal8Bit(error.what()))));
            TranscriptionTask failed = task;
            failed.state = State::error(QCoreApplication::translate("TranscriptionQueue", "Transcription failed."));
            link.update(failed);
        }
        // Posted the same way as the session's updates, so it arrives after them.
        link.post([this, run] { runFinished(run); });
    });
}

void TranscriptionQueue::runFinished(RunToken run)
{
    // A late word from a worker that shutDown() already joined.
    if (!m_running || m_running->run != run)
        return;
    // The worker has made its last call: joining only waits for it to return.
    m_worker.join();
    m_running.reset();
    if (m_pendingEngine)
        loadPendingEngine();
    else
        takeNext();
}
