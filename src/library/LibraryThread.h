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
    // `database` is null until a connection is opened (or when none could be).
    using Job = std::function<void(LibraryDatabase *database, const std::stop_token &stop)>;
    using Opener = std::function<std::unique_ptr<LibraryDatabase>()>;

    explicit LibraryThread(Job idle);
    ~LibraryThread();
    LibraryThread(const LibraryThread &) = delete;
    LibraryThread &operator=(const LibraryThread &) = delete;

    void post(Job job);
    // Makes the thread's connection, after the jobs posted before.
    void open(Opener opener);
    // Blocks until every job posted before this call has run.
    void wait();

private:
    void run(const std::stop_token &stop);

    Job m_idle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void(const std::stop_token &)>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    // Touched on the thread only.
    std::unique_ptr<LibraryDatabase> m_database;
    std::jthread m_thread;
};
