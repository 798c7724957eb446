#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <span>
#include <thread>

// A PulseAudio server of the test's own: its socket, runtime folder and
// configuration in a private folder, an output ("speakers", whose monitor is
// an input too) and an input fed from a file ("feed", a pipe source at 16 kHz
// mono). Clients of this process and its children reach it through
// PULSE_SERVER, which the constructor sets; never the user's server.
class TestPulseServer {
public:
    TestPulseServer();
    ~TestPulseServer();
    TestPulseServer(const TestPulseServer &) = delete;
    TestPulseServer &operator=(const TestPulseServer &) = delete;

    // Whether the server answers; the reason otherwise.
    bool isRunning() const { return m_running; }
    const QString &problem() const { return m_problem; }
    QString serverAddress() const;

    // Writes the samples into the feed at the pace of real time (16 kHz),
    // on a thread of its own; waitFed() joins it.
    void feed(std::span<const float> samples);
    void waitFed();
    // Removes the feed, as an unplugged microphone goes.
    bool unloadFeed();
    // Runs pactl against this server; false when it fails.
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const;

    // 16 kHz mono floats of a short spoken text (espeak-ng), with `pad`
    // seconds of silence before and after.
    static std::vector<float> speech(const QString &text, double pad = 0.5);

private:
    bool waitForServer();

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    bool m_running = false;
    QString m_problem;
    QByteArray m_previousServer;
    std::jthread m_feeder;
};
