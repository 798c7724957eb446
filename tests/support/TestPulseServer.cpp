#include "TestPulseServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "media/AudioCapture.h"

extern char **environ;

namespace {

// Runs a program with the given environment added; its exit status, or -1.
int spawnAndWait(const QByteArray &program, const QList<QByteArray> &arguments, const QList<QByteArray> &environment,
                 QByteArray *output)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    QList<QByteArray> variables = environment;
    for (char **variable = environ; *variable; ++variable)
        variables.append(*variable);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // posix_spawn, not QProcess: Qt 6.4's QProcess starts children in a way
    // ThreadSanitizer cannot follow (DEVELOPERS.md).
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (::pipe2(pipeFds, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (spawned != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return -1;
    }
    if (pipeFds[0] >= 0) {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, qsizetype(count));
        ::close(pipeFds[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server, which ends with the test process however that ends: a server
// left behind would hold the test's output open, and CTest would wait for it.
pid_t startServer(QByteArray config, const QList<QByteArray> &environment)
{
    QList<QByteArray> arguments{"pulseaudio",
                                "-n",
                                "--daemonize=no",
                                "--exit-idle-time=-1",
                                "--disallow-exit",
                                "--use-pid-file=no",
                                "--log-target=stderr",
                                "--log-level=error",
                                "-F",
                                config};
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> variables = environment;
    for (char **variable = environ; *variable; ++variable)
        variables.append(*variable);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace

TestPulseServer::TestPulseServer()
{
    m_previousServer = qgetenv("PULSE_SERVER");
    const QString dir = m_dir.path();
    QDir(dir).mkpath(QStringLiteral("run"));
    const QString config = dir + QStringLiteral("/server.pa");
    TestSupport::writeFile(config, QStringLiteral("load-module module-native-protocol-unix socket=%1/run/native "
                                                  "auth-anonymous=1\n"
                                                  "load-module module-null-sink sink_name=speakers\n"
                                                  "load-module module-pipe-source source_name=feed file=%1/run/feed "
                                                  "format=s16le rate=16000 channels=1\n"
                                                  "set-default-source feed\n")
                                       .arg(dir)
                                       .toUtf8());
    const QList<QByteArray> environment{"HOME=" + dir.toUtf8(), "XDG_RUNTIME_DIR=" + dir.toUtf8() + "/run",
                                        "XDG_CONFIG_HOME=" + dir.toUtf8() + "/config",
                                        "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    m_pid = startServer(config.toUtf8(), environment);
    if (m_pid < 0) {
        m_problem = QStringLiteral("pulseaudio could not be started (scripts/install-packages.sh installs it)");
        return;
    }
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    m_running = waitForServer();
    if (!m_running)
        m_problem = QStringLiteral("the test's pulseaudio did not answer");
}

TestPulseServer::~TestPulseServer()
{
    if (m_feeder.joinable()) {
        m_feeder.request_stop();
        m_feeder.join();
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

QString TestPulseServer::serverAddress() const
{
    return QStringLiteral("unix:%1/run/native").arg(m_dir.path());
}

bool TestPulseServer::waitForServer()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The server died (a module failed): no use waiting.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        QString error;
        if (const auto inputs = AudioCapture::inputs(&error)) {
            for (const AudioInput &input : *inputs) {
                if (input.name == "feed")
                    return true;
            }
        }
        // The server takes a moment to open its socket; there is no event to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void TestPulseServer::feed(std::span<const float> samples)
{
    waitFed();
    std::vector<std::int16_t> data;
    data.reserve(samples.size());
    for (const float sample : samples)
        data.push_back(std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
    const QByteArray fifo = QFile::encodeName(m_dir.path() + QStringLiteral("/run/feed"));
    m_feeder = std::jthread([data = std::move(data), fifo](const std::stop_token &stop) {
        // A feed unloaded mid-write is EPIPE here, not a signal that ends the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        // 20 ms at a time, at the pace of real time: the pipe source passes
        // the samples on as they come.
        constexpr size_t piece = 320;
        const auto begin = std::chrono::steady_clock::now();
        for (size_t at = 0; at < data.size() && !stop.stop_requested();) {
            const size_t count = std::min(piece, data.size() - at);
            const ssize_t written = ::write(fd, data.data() + at, count * sizeof(std::int16_t));
            if (written > 0)
                at += size_t(written) / sizeof(std::int16_t);
            // Pacing, not waiting for a result: a feeder has no event to wait on.
            std::this_thread::sleep_until(begin + std::chrono::microseconds(std::int64_t(at) * 1'000'000 / 16000));
            if (written < 0 && errno != EAGAIN)
                break;
        }
        ::close(fd);
    });
}

void TestPulseServer::waitFed()
{
    if (m_feeder.joinable())
        m_feeder.join();
}

bool TestPulseServer::pactl(const QStringList &arguments, QByteArray *output) const
{
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.append(argument.toUtf8());
    QByteArray ignored;
    return spawnAndWait("pactl", bytes, {"PULSE_SERVER=" + serverAddress().toUtf8()}, output ? output : &ignored) == 0;
}

bool TestPulseServer::unloadFeed()
{
    return pactl({QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")});
}

std::vector<float> TestPulseServer::speech(const QString &text, double pad)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString padded = dir.filePath(QStringLiteral("padded.f32"));
    // Started with posix_spawn, not through the fixture cache's QProcess:
    // the threads of the tests that take this speech run under
    // ThreadSanitizer, which loses track of locks after a QProcess start
    // (DEVELOPERS.md), and a fresh build has no cached copy to spare it one.
    QByteArray ignored;
    if (spawnAndWait("espeak-ng", {"-w", QFile::encodeName(wav), text.toUtf8()}, {}, &ignored) != 0)
        return {};
    if (spawnAndWait("sox",
                     {QFile::encodeName(wav), "-r", "16000", "-c", "1", "-t", "f32", QFile::encodeName(padded), "pad",
                      QByteArray::number(pad), QByteArray::number(pad)},
                     {}, &ignored)
        != 0)
        return {};
    const QByteArray bytes = TestSupport::readFile(padded);
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}
