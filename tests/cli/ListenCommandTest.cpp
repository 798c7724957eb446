/*
 * Runs the live recording command against a sound server owned by the test, feeds it speech and
 * checks what is left on disk when the run ends by a signal, a kill or a file size limit. A test
 * starts the program, waits until it reports that it records, and only then feeds samples, so that
 * none are sent to a program not yet listening. Output is gathered in two byte buffers by the wait
 * helpers, and the recording is then found in the output folder and decoded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "engine/LiveRecording.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

namespace {

// `parlune-cli listen` against the test's own server.
class ListenCommandTest : public testing::Test {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so a machine without the
    // server or the model reports a skip. The variables send the child to the test's server and
    // keep its settings and temporary files inside the test's folder.
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << server.problem().toStdString();
        if (!TestSupport::sileroModel())
            GTEST_SKIP() << "the Silero model is not in the test data";
        environment.insert(QStringLiteral("PULSE_SERVER"), server.serverAddress());
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("out"));
    }

    QString out() const { return dir.filePath(QStringLiteral("out")); }

    // The modifier runs in the child between fork and exec, so a limit set by it holds for the
    // program and not for the test. It has to be set before the process starts.
    void start(const std::function<void()> &prepare = {})
    {
        if (prepare)
            process.setChildProcessModifier(prepare);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(PARLUNE_CLI),
                      {QStringLiteral("listen"), QStringLiteral("--device"), QStringLiteral("feed"),
                       QStringLiteral("-f"), QStringLiteral("txt,srt"), QStringLiteral("-o"), out(),
                       QStringLiteral("--model"), TestSupport::generatedModel(), QStringLiteral("--vad-model"),
                       *TestSupport::sileroModel(), QStringLiteral("-t"), QStringLiteral("1")});
    }

    // Reads what the tool wrote until the predicate holds or it ended.
    bool waitForOutput(const std::function<bool()> &predicate, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        // The wait also ends with true when the program has exited, so that a failed start does
        // not cost the whole timeout. A caller that needs a live program has to check the state as
        // well, as waitUntilRecording does.
        return TestSupport::waitFor(
            [&] {
                process.waitForReadyRead(50);
                stdoutBytes += process.readAllStandardOutput();
                stderrBytes += process.readAllStandardError();
                return predicate() || process.state() == QProcess::NotRunning;
            },
            timeout);
    }
    bool waitUntilRecording()
    {
        return waitForOutput([&] { return stderrBytes.contains("Ctrl-C stops"); })
               && process.state() == QProcess::Running;
    }
    // Gives -1 for a timeout or a crash, which no exit code expected here equals. On a normal end
    // it first collects the output written since the last wait, so the buffers are complete for
    // the checks that follow.
    int waitForEnd()
    {
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        stdoutBytes += process.readAllStandardOutput();
        stderrBytes += process.readAllStandardError();
        return process.exitCode();
    }
    // Gives an empty string unless exactly one recording is there, so a second file fails a test
    // just as a missing one does.
    QString recording() const
    {
        const QStringList found = QDir(out()).entryList({QStringLiteral("Recording *.flac")});
        return found.size() == 1 ? QDir(out()).filePath(found.first()) : QString();
    }

    TestPulseServer server;
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
    QByteArray stdoutBytes;
    QByteArray stderrBytes;
};

// The parameter is the signal number sent to stop the recording.
class ListenStopTest : public ListenCommandTest, public testing::WithParamInterface<int> {};

} // namespace

TEST_F(ListenCommandTest, listsTheInputsWithTheirKind)
{
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PARLUNE_CLI), {QStringLiteral("listen"), QStringLiteral("--devices")});
    ASSERT_EQ(waitForEnd(), 0) << stderrBytes.toStdString();
    EXPECT_TRUE(stdoutBytes.contains("feed\tinput\tdefault\t")) << stdoutBytes.toStdString();
    EXPECT_TRUE(stdoutBytes.contains("speakers.monitor\tmonitor\t-\t")) << stdoutBytes.toStdString();
}

TEST_P(ListenStopTest, printsLinesAsTheyComeAndWritesEverythingWhenStopped)
{
    const std::vector<float> speech = TestPulseServer::speech(QStringLiteral("Listening to a short sentence."), 0.3);
    start();
    ASSERT_TRUE(waitUntilRecording()) << stderrBytes.toStdString();
    std::vector<float> fed = speech;
    // The 16000 zero samples put a pause between two copies of the same sentence, so a first line
    // can be printed while the second copy is still to come.
    fed.insert(fed.end(), 16000, 0.0f);
    fed.insert(fed.end(), speech.begin(), speech.end());
    server.feed(fed);
    // A line on standard output while the input still speaks.
    ASSERT_TRUE(waitForOutput([&] { return stdoutBytes.contains('\n'); })) << stderrBytes.toStdString();
    // The signal waits until the server has handed on the samples; otherwise the lower bound on
    // the recorded length would not hold.
    server.waitFed();
    ASSERT_TRUE(TestSupport::signalChild(process, GetParam()));
    ASSERT_EQ(waitForEnd(), 0) << stderrBytes.toStdString();

    const QString flac = recording();
    ASSERT_FALSE(flac.isEmpty());
    const std::vector<float> recorded = TestSupport::decodeToSamples(flac);
    // All but what the server still held when the signal came.
    EXPECT_LE(recorded.size(), fed.size());
    EXPECT_GE(recorded.size(), fed.size() - 8000);
    // Drops the five characters of ".flac", since the text and the subtitles share the recording's
    // base name.
    const QString base = flac.chopped(5);
    const QByteArray text = TestSupport::readFile(base + QStringLiteral(".txt"));
    EXPECT_FALSE(text.trimmed().isEmpty());
    EXPECT_TRUE(TestSupport::readFile(base + QStringLiteral(".srt")).contains("-->"));
    // Every line printed is in the text, and nothing is left unfinished.
    for (const QByteArray &line : stdoutBytes.trimmed().split('\n'))
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_TRUE(LiveRecording::unfinishedRecordings(out()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, ListenStopTest, testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

TEST_F(ListenCommandTest, aKilledListenLeavesAReadableRecordingFoundAtTheNextStart)
{
    start();
    ASSERT_TRUE(waitUntilRecording()) << stderrBytes.toStdString();
    server.feed(TestPulseServer::speech(QStringLiteral("Killed in the middle of it."), 0.3));
    ASSERT_TRUE(waitForOutput([&] { return stdoutBytes.contains('\n'); })) << stderrBytes.toStdString();
    ASSERT_TRUE(TestSupport::signalChild(process, SIGKILL));
    process.waitForFinished(10000);
    const QString flac = recording();
    ASSERT_FALSE(flac.isEmpty());
    EXPECT_GT(TestSupport::decodeToSamples(flac).size(), 8000u);
    EXPECT_EQ(LiveRecording::unfinishedRecordings(out()), QStringList{flac});
}

TEST_F(ListenCommandTest, aFullDiskEndsTheRecordingWithWhatWasWrittenReadable)
{
    // The limit makes a write fail as a full disk would, without filling one. The run ends by
    // itself with status 1, so no signal is sent.
    start(TestSupport::limitFileSize);
    ASSERT_TRUE(waitUntilRecording()) << stderrBytes.toStdString();
    server.feed(TestPulseServer::speech(QStringLiteral("The disk fills up while this is said."), 0.3));
    EXPECT_EQ(waitForEnd(), 1);
    EXPECT_TRUE(stderrBytes.contains("File too large")) << stderrBytes.toStdString();
    const QString flac = recording();
    ASSERT_FALSE(flac.isEmpty());
    EXPECT_FALSE(TestSupport::decodeToSamples(flac).empty());
}
