#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class LibraryDatabase;

// The library's own thread, which alone uses its connection: jobs run one at
// a time in the order posted, and every few seconds without one `idle` runs.
// Going away, it runs the jobs posted so far (writes must land), then joins;
// a job may ask the stop token whether to cut its work short (a search).
class LibraryThread {
public:
    using Job = std::function<void(LibraryDatabase *database, const std::stop_token &stop)>;

    // `open` runs first on the thread and makes the connection (or none).
    LibraryThread(std::function<std::unique_ptr<LibraryDatabase>()> open, Job idle);
    ~LibraryThread();
    LibraryThread(const LibraryThread &) = delete;
    LibraryThread &operator=(const LibraryThread &) = delete;

    void post(Job job);
    // Blocks until every job posted before this call has run.
    void wait();

private:
    void run(const std::stop_token &stop, const std::function<std::unique_ptr<LibraryDatabase>()> &open);

    Job m_idle;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    bool m_busy = true; // until the connection is made
    std::jthread m_thread;
};
