#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP as a Qt signal on the main thread, so that a
// program ends them like a quit: runs cancelled, workers joined, files removed.
// A second one ends the process at once, after removing its temporary folder,
// in case the first is stuck. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The exit status for a signal, as shells report it: 128 + its number.
    static int exitStatus(int signal) { return 128 + signal; }

    // Called first thing in main(): until an instance takes the signals over,
    // one ends the process at once (its temporary folder removed, the
    // signal's exit status) instead of killing it by default, which left the
    // folder. The three are unblocked too: a signal that came while they were
    // blocked (before this process could handle it) arrives now.
    static void catchFromStart();

Q_SIGNALS:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};
