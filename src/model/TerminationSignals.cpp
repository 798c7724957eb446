#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include "TemporaryFolder.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

extern "C" void onSignal(int signal)
{
    // Only async-signal-safe work: the main loop reads the pipe.
    if (g_received.fetch_add(1) > 0) {
        TemporaryFolder::removeAllFromSignalHandler();
        ::_exit(TerminationSignals::exitStatus(signal));
    }
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

// The handlers before catchFromStart(), which an instance restores when it goes.
bool g_caughtFromStart = false;
struct sigaction g_original[3] = {};

extern "C" void onEarlySignal(int signal)
{
    TemporaryFolder::removeAllFromSignalHandler();
    ::_exit(TerminationSignals::exitStatus(signal));
}

} // namespace

void TerminationSignals::catchFromStart()
{
    if (g_caughtFromStart)
        return;
    g_caughtFromStart = true;
    struct sigaction action = {};
    action.sa_handler = onEarlySignal;
    sigemptyset(&action.sa_mask);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &action, &g_original[i]);
        sigaddset(&unblocked, kSignals[i]);
    }
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    Q_ASSERT(g_pipe[0] < 0);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &action, &m_previous[i]);
        // What was there before the early handler is what comes back.
        if (g_caughtFromStart)
            m_previous[i] = g_original[i];
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // After a signal the program is on its way out. Were the earlier handlers
    // back, a second signal during the rest of that (joining workers, removing
    // files) would kill it by default: no exit status of its own and the
    // temporary folder left. The handler stays and ends it as a second one should.
    const bool endingOnASignal = g_received > 0;
    if (!endingOnASignal) {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    if (!endingOnASignal)
        g_received = 0;
}

void TerminationSignals::readPipe()
{
    char buffer[16];
    ssize_t length;
    while ((length = ::read(g_pipe[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < length; ++i)
            Q_EMIT received(int(buffer[i]));
    }
}
