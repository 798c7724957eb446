#include "LibraryThread.h"

#include <chrono>

#include "LibraryDatabase.h"

LibraryThread::LibraryThread(std::function<std::unique_ptr<LibraryDatabase>()> open, Job idle)
    : m_idle(std::move(idle)),
      m_thread([this, open = std::move(open)](std::stop_token stop) { run(stop, open); })
{
}

LibraryThread::~LibraryThread()
{
    m_thread.request_stop();
    m_thread.join();
}

void LibraryThread::post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void LibraryThread::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void LibraryThread::run(const std::stop_token &stop, const std::function<std::unique_ptr<LibraryDatabase>()> &open)
{
    const std::unique_ptr<LibraryDatabase> database = open();
    {
        const std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_done.notify_all();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            const bool woken = m_wake.wait_for(lock, stop, std::chrono::seconds(2), [this] { return !m_jobs.empty(); });
            if (!woken && stop.stop_requested())
                return;
            job = woken ? std::move(m_jobs.front()) : m_idle;
            if (woken)
                m_jobs.pop_front();
            m_busy = true;
        }
        if (job)
            job(database.get(), stop);
        {
            const std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_done.notify_all();
    }
}
