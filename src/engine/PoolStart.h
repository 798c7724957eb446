#pragma once

#include <QRunnable>
#include <QThreadPool>

#include <utility>

// ThreadSanitizer sees only instrumented code. Qt's thread pool hands a job to
// its thread under locks it cannot see, and then deletes the job there, so the
// job's creation and everything it captured look unsynchronised with the run.
// Marking the hand-off with the sanitizer's own acquire and release removes
// that blind spot without hiding anything else; other builds compile it away.
#if defined(__SANITIZE_THREAD__)
#define PARLUNE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PARLUNE_TSAN 1
#endif
#endif

#ifdef PARLUNE_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

template<typename Work>
void startOnPool(QThreadPool &pool, Work &&work)
{
#ifdef PARLUNE_TSAN
    static char handOff;
    QRunnable *job = QRunnable::create([work = std::forward<Work>(work)]() mutable {
        __tsan_acquire(&handOff);
        work();
    });
    __tsan_release(&handOff);
    pool.start(job);
#else
    pool.start(std::forward<Work>(work));
#endif
}
