#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "LocalTranscriptionSession.h"
#include "model/TranscriptionTask.h"

class TranscriptionController;

// The task list and transcription queue: tasks run one at a time, in the order
// they were queued, on the one engine. Lives on the main thread; sessions run
// on a worker and report back here.
class TranslationViewModel : public QAbstractListModel, public TranscriptionTaskDelegate {
    Q_OBJECT
    Q_PROPERTY(QString engineError READ engineErrorText NOTIFY engineErrorChanged)
    Q_PROPERTY(bool hasEngineError READ hasEngineError NOTIFY engineErrorChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY doneCountChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        FileUrlRole,
        FileKindRole,       // "movie", "audio" or "unsupported"
        FileExtensionRole,
        FileSizeRole,
        DurationRole,
        StateRole,          // "notStarted", "queued", "loading", "error", "progress", "done", "canceled"
        ErrorMessageRole,
        ProgressRole,
        IsStartableRole,
        IsActiveRole,
        IsCanceledRole,
        SourceAudioCodeRole,
        SourceAudioNameRole,
    };
    Q_ENUM(Role)

    using ControllerFactory = std::function<std::shared_ptr<TranscriptionController>()>;
    using ExecutorFactory =
        std::function<std::unique_ptr<TranscriptionWorkExecutor>(const std::shared_ptr<TranscriptionController> &)>;

    // Starts the engine with the models found among the program's resources.
    explicit TranslationViewModel(QObject *parent = nullptr);
    // Starts the engine with the given factory, which may throw
    // TranscriptionControllerError; runs sessions made by the executor factory.
    TranslationViewModel(const ControllerFactory &controllerFactory, ExecutorFactory executorFactory,
                         QObject *parent = nullptr);
    ~TranslationViewModel() override;

    // List model
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    const QList<TranscriptionTask> &tasks() const { return m_tasks; }
    std::optional<TranscriptionTask> task(const QUuid &id) const;
    int count() const { return int(m_tasks.size()); }
    int doneCount() const;
    std::optional<QString> engineError() const { return m_engineError; }
    QString engineErrorText() const { return m_engineError.value_or(QString()); }
    bool hasEngineError() const { return m_engineError.has_value(); }
    const std::shared_ptr<TranscriptionController> &transcriptionController() const { return m_transcriptionController; }

    // Takes queued ids one at a time until stopMonitoring().
    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }

    // Adds a task at the end of the list.
    void appendTask(const TranscriptionTask &task);
    // Measures the file off the main thread, then adds its task at the end of
    // the list and hands it to `added` (unless this queue is gone by then).
    void makeTask(const QUrl &fileURL, std::function<void(const TranscriptionTask &)> added);
    // Queues a startable task with the language.
    void append(const TranscriptionTask &task, const SourceAudio &sourceAudio);
    // Queues the listed tasks, in list order.
    void transcribe(const QList<QUuid> &ids, const SourceAudio &sourceAudio);
    // Cancels a queued or running task.
    void cancel(const TranscriptionTask &task);
    // Removes a task; a running one is then treated as cancelled.
    bool removeTask(const QUuid &id);

    Q_INVOKABLE void transcribe(const QString &id, const QVariant &sourceAudio = {});
    Q_INVOKABLE void cancel(const QString &id);
    Q_INVOKABLE bool removeTask(const QString &id);

    // Delegate of the running session.
    bool isTaskCanceled(const TranscriptionTask &task) override;
    void update(const TranscriptionTask &task) override;

Q_SIGNALS:
    void engineErrorChanged();
    void countChanged();
    void doneCountChanged();
    void isMonitoringChanged();
    // A task's stored copy changed (state or language).
    void taskChanged(const QUuid &id);
    // The monitor is idle: nothing runs and nothing is queued.
    void idle();

private:
    void startEngine(const ControllerFactory &controllerFactory);
    qsizetype indexOf(const QUuid &id) const;
    void replaceAt(qsizetype row, const TranscriptionTask &task);
    void takeNext();
    void runTask(const TranscriptionTask &task);
    void runFinished();

    QList<TranscriptionTask> m_tasks;
    std::shared_ptr<TranscriptionController> m_transcriptionController;
    std::optional<QString> m_engineError;
    ExecutorFactory m_executorFactory;
    std::deque<QUuid> m_taskQueue;
    bool m_monitoring = false;
    bool m_running = false;
};
