#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "LocalTranscriptionSession.h"
#include "model/TranscriptionTask.h"

class TaskStore;
class TranscriptionController;

// The transcription queue: the tasks of a task store run one at a time, in
// the order they were queued, on the one engine, and their runs report into
// the store. Lives on the main thread and owns the worker its sessions run
// on: destroying the queue cancels the running task and joins the worker
// before the engine goes. A task that leaves the store is cancelled.
//
// Each queuing of a task is a run with a token of its own. Reports of a run
// that is no longer the task's current one (it was cancelled, removed or
// queued again) are dropped, so a task queued again while its earlier run is
// still winding down shows only the new run.
class TranscriptionQueue : public QObject, public TranscriptionTaskDelegate {
    Q_OBJECT
    Q_PROPERTY(QString engineError READ engineErrorText NOTIFY engineErrorChanged)
    Q_PROPERTY(bool hasEngineError READ hasEngineError NOTIFY engineErrorChanged)
    Q_PROPERTY(bool engineLoading READ isEngineLoading NOTIFY engineLoadingChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)

public:
    using ControllerFactory = std::function<std::shared_ptr<TranscriptionController>()>;
    using ExecutorFactory =
        std::function<std::unique_ptr<TranscriptionWorkExecutor>(const std::shared_ptr<TranscriptionController> &)>;

    // Starts the engine with the models found among the program's resources.
    explicit TranscriptionQueue(TaskStore *store, QObject *parent = nullptr);
    // Starts the engine with the given factory, which may throw
    // TranscriptionControllerError; runs sessions made by the executor factory.
    TranscriptionQueue(TaskStore *store, const ControllerFactory &controllerFactory, ExecutorFactory executorFactory,
                       QObject *parent = nullptr);
    ~TranscriptionQueue() override;

    TaskStore *store() const { return m_store; }
    std::optional<QString> engineError() const { return m_engineError; }
    QString engineErrorText() const { return m_engineError.value_or(QString()); }
    bool hasEngineError() const { return m_engineError.has_value(); }
    const std::shared_ptr<TranscriptionController> &transcriptionController() const
    {
        return m_transcriptionController;
    }

    // Takes queued tasks one at a time until stopMonitoring().
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }
    // Whether a session's worker is still alive (possibly winding down after a cancel).
    bool isRunning() const { return m_running.has_value(); }

    // Queues a startable or failed task of the store with the language, as a new run.
    void append(const TranscriptionTask &task, const SourceAudio &sourceAudio);
    // Queues the listed tasks, in list order.
    void transcribe(const QList<QUuid> &ids, const SourceAudio &sourceAudio);
    // Cancels a queued or running task.
    void cancel(const QUuid &id);
    // Starts the engine again with the factory (other models, or ones that
    // were missing), on a thread of its own so that this one goes on. Waits
    // for a running session to end first; queued tasks wait for the engine.
    // The factory runs on that thread: it must not touch this thread's
    // objects. A later call replaces a reload that has not begun.
    void reloadEngine(ControllerFactory factory);
    // Whether a reload is waiting or the engine is being loaded.
    bool isEngineLoading() const { return m_loading || m_pendingEngine; }
    // The tasks that failed for want of an engine (no model installed, or
    // none that loads), in the order they failed; each is queued again, in
    // its language, once an engine loads.
    const QList<QUuid> &waitingForEngine() const { return m_waitingForEngine; }

    // The end of the program: stops monitoring, cancels the running task and
    // waits for its worker. Blocks the caller for as long as the session
    // takes to stop (within a second or two at every stage), or as long as a
    // model being loaded takes (whisper.cpp cannot stop a load).
    void shutDown();

    // A live recording has the engine: no task starts, and a running one
    // stops and waits at the head of the line; released, they carry on.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // Queues a finished task again, to be transcribed anew from its
    // recording (its transcription stays until the new one replaces it).
    void transcribeAgain(const QUuid &id, const SourceAudio &sourceAudio);

    // The task's current run; 0 when it has never been queued.
    RunToken currentRun(const QUuid &id) const { return m_currentRuns.value(id); }
    // Whether `run` is no longer what the list wants of the task.
    bool isTaskCanceled(const TranscriptionTask &task, RunToken run) const;
    // The running session's reports, on this thread.
    void update(const TranscriptionTask &task, RunToken run) override;
    void finished(const TranscriptionTask &task, RunToken run,
                  std::shared_ptr<const Transcription> transcription) override;
    void windowStarted(const TranscriptionTask &task, RunToken run, std::int64_t start, std::int64_t end,
                       std::int64_t total) override;

Q_SIGNALS:
    void engineErrorChanged();
    void engineLoadingChanged();
    // A reload ended: the engine runs, or engineError says why not.
    void engineReloaded(bool succeeded);
    void isMonitoringChanged();
    // The running session started a window of the recording (samples at 16 kHz).
    void windowStarted(const QUuid &id, std::int64_t start, std::int64_t end, std::int64_t total);
    // The monitor is idle: nothing runs and nothing is queued.
    void idle();

private:
    struct QueuedRun {
        QUuid id;
        RunToken run;
    };

    void startEngine(const ControllerFactory &controllerFactory);
    void taskLeaving(const QUuid &id);
    // Makes the task's current run stale; stops it if it is running.
    void endCurrentRun(const QUuid &id);
    void takeNext();
    void runTask(const TranscriptionTask &task, RunToken run);
    void runFinished(RunToken run);
    void loadPendingEngine();
    void engineLoaded(const std::shared_ptr<TranscriptionController> &controller, const std::optional<QString> &error);
    void retryWaitingForEngine();

    TaskStore *m_store;
    QHash<QUuid, RunToken> m_currentRuns;
    RunToken m_lastRun = 0;
    std::deque<QueuedRun> m_taskQueue;
    std::shared_ptr<TranscriptionController> m_transcriptionController;
    std::optional<QString> m_engineError;
    QList<QUuid> m_waitingForEngine;
    ExecutorFactory m_executorFactory;
    bool m_monitoring = false;
    bool m_held = false;

    // The running session: its task and run, and the worker it runs on.
    std::optional<QueuedRun> m_running;
    std::jthread m_worker;

    // A reload: the one waiting for its turn, and the thread loading the engine.
    ControllerFactory m_pendingEngine;
    bool m_loading = false;
    std::jthread m_loader;
};
