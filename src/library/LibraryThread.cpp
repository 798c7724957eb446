/*
 * Runs queued jobs one by one on a single worker thread, and the idle job whenever two seconds
 * pass with an empty queue. post and open append under the mutex and wake run, which takes a job
 * out and releases the lock before calling it, so others can post meanwhile. An empty queue with
 * m_busy false is what wait watches for.
 */
#include "LibraryThread.h"

#include <chrono>

#include "LibraryDatabase.h"

LibraryThread::LibraryThread(Job idle)
    : m_idle(std::move(idle)),
      m_thread([this](const std::stop_token &stop) { run(stop); })
{
}

LibraryThread::~LibraryThread()
{
    // The stop token tells a running search to end; the flag, set under the
    // lock, is what the waiting thread sees.
    m_thread.request_stop();
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void LibraryThread::post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        // The pointer is read when the job runs, so a job posted after open gets the new
        // connection.
        m_jobs.emplace_back([this, job = std::move(job)](const std::stop_token &stop) { job(m_database.get(), stop); });
    }
    m_wake.notify_one();
}

void LibraryThread::open(Opener opener)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.emplace_back([this, opener = std::move(opener)](const std::stop_token &) {
            m_database.reset();
            m_database = opener();
        });
    }
    m_wake.notify_one();
}

void LibraryThread::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void LibraryThread::run(const std::stop_token &stop)
{
    for (;;) {
        std::function<void(const std::stop_token &)> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(2), [this] { return !m_jobs.empty() || m_stopping; });
            if (m_jobs.empty() && m_stopping)
                break;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Set under the lock that emptied the queue; otherwise wait could return while the
            // last job still runs.
            m_busy = true;
        }
        if (job)
            job(stop);
        else if (m_idle)
            m_idle(m_database.get(), stop);
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_done.notify_all();
    }
    // The connection closes on the thread that made it.
    m_database.reset();
}
