#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "model/RunOptions.h"
#include "model/SourceAudio.h"
#include "model/Transcription.h"

// What a request of the local service asks: its upload, transcribed or translated.
struct ServiceRequest {
    QString uploadPath; // in the process's private temporary folder
    SourceAudio sourceAudio = SourceAudio::autoDetect();
    RunOptions runOptions;
    QString model; // the catalogue name asked for; empty or unknown: the one loaded
};

// How a request's run ended.
struct ServiceOutcome {
    enum class Kind {
        done,
        badRequest,
        unreadable,
        failed,
        notLoaded,
        canceled
    };
    Kind kind = Kind::failed;
    std::shared_ptr<const Transcription> transcription; // when done
    QString message; // why not
    QString parameter; // the field at fault, for badRequest
    double durationSeconds = 0; // of the recording, when done
    QString modelName; // the model that ran
    QString note; // why it is not the one asked for

    static ServiceOutcome ended(Kind kind, QString message = {}, QString parameter = {})
    {
        ServiceOutcome outcome;
        outcome.kind = kind;
        outcome.message = std::move(message);
        outcome.parameter = std::move(parameter);
        return outcome;
    }
};

// One request's run, shared by the HTTP thread that waits for it and the
// main thread that runs it: the main thread completes it once, the HTTP
// thread may cancel it at any time.
class ServiceJob {
public:
    explicit ServiceJob(ServiceRequest request) : m_request(std::move(request)) {}

    const ServiceRequest &request() const { return m_request; }

    // The first outcome counts; later ones are dropped.
    void complete(ServiceOutcome outcome)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_outcome)
                return;
            m_outcome = std::move(outcome);
        }
        m_ended.notify_all();
    }
    // The outcome once there, else nullopt after the wait.
    std::optional<ServiceOutcome> waitFor(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait_for(lock, wait, [this] { return m_outcome.has_value(); });
        return m_outcome;
    }

    void markCanceled() { m_canceled = true; }
    bool isCanceled() const { return m_canceled; }

private:
    const ServiceRequest m_request;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<ServiceOutcome> m_outcome;
    std::atomic<bool> m_canceled = false;
};
