#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "HttpService.h"
#include "engine/ModelResources.h"

class CommandLine;
class TaskStore;
class TranscriptionQueue;

// `parlune-cli serve`: the local service. Requests come in on the HTTP
// side's threads and run here, on the main thread's queue, one at a time in
// the order they came, on the engine and conversion `transcribe` uses. A
// signal stops accepting, cancels what waits and runs, and ends with 0.
class ServeCommand : public QObject, public ServiceJobRunner {
    Q_OBJECT

public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        int port = 8178;
        QString token; // from --token-file; empty: none
        ModelResources models;
        int threads = 0; // 0: every core, at most eight
        qint64 maxUploadBytes = 25 * 1024 * 1024;
        int maxQueue = 8; // requests waiting or running
    };

    // The options as the command line gives them (all but the models, which
    // need the application); the exit status when they cannot be used.
    static std::optional<int> readOptions(const CommandLine &line, Options *options);
    // "25M", "512K", "1G" or bytes; nullopt for anything else.
    static std::optional<qint64> parseSize(const QString &text);

    explicit ServeCommand(Options options);
    ~ServeCommand() override;

    // Serves until a signal; returns the exit status.
    int exec();

    Admission admit(const std::shared_ptr<ServiceJob> &job) override;
    void cancel(const std::shared_ptr<ServiceJob> &job) override;
    int pendingCount() override;
    QStringList modelNames() override;

private:
    void enqueue(const std::shared_ptr<ServiceJob> &job);
    void startNext();
    // Runs the job on the engine as it is loaded now.
    void run(const std::shared_ptr<ServiceJob> &job, const QString &note);
    // Loads the models, then calls `then` with whether that worked.
    void reload(const ModelResources &models, std::function<void(bool)> then);
    std::optional<ModelResources> catalogueModel(const QString &name, QString *note) const;
    void taskChanged(const QUuid &id);
    void end(const QUuid &id, ServiceOutcome outcome);
    void stop(int signal);
    void quitWhenIdle();
    void finish(const std::shared_ptr<ServiceJob> &job, ServiceOutcome outcome);

    Options m_options;
    std::unique_ptr<TaskStore> m_store;
    std::unique_ptr<TranscriptionQueue> m_queue;
    std::unique_ptr<HttpService> m_http;
    // Main thread: the jobs waiting their turn, the one whose turn it is
    // (its engine may be loading), and its task once it runs.
    std::deque<std::shared_ptr<ServiceJob>> m_waiting;
    std::shared_ptr<ServiceJob> m_current;
    QHash<QUuid, std::shared_ptr<ServiceJob>> m_running;
    QHash<QUuid, QString> m_notes; // of the running jobs
    ModelResources m_loaded; // the models of the engine
    std::function<void(bool)> m_afterReload;

    std::mutex m_admissionMutex;
    QList<std::shared_ptr<ServiceJob>> m_admitted; // admitted and not yet completed
    bool m_stopping = false;
    bool m_engineLoaded = false;
    QStringList m_modelNames; // guarded by m_admissionMutex
};
