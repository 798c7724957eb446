/*
 * Records from a test sound server through LiveRecording and checks the live lines, the file and
 * marker it leaves, and the outcome it reports. The fixture makes the speech and opens the model;
 * a test then starts a recording, feeds the server and waits for signals or for elapsed time.
 * Opening the input happens away from the caller's thread, so a successful start() is just a
 * request: its result comes later as captureStarted or finished. Half of the tests therefore deal
 * with what happens in between, such as a stop, a pause or an input that does not exist.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "engine/LiveRecording.h"
#include "engine/WhisperContext.h"
#include "media/WavFile.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

namespace {

// The capture's, the file's and the live text's threads together, against
// the test's own server. The speech is made before any of them starts and
// nothing runs a program afterwards, so ThreadSanitizer follows every lock.
class LiveRecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test's body from running, so the bodies may rely on the
        // server, the speech and the context.
        if (!server.isRunning())
            GTEST_SKIP() << server.problem().toStdString();
        if (!TestSupport::sileroModel())
            GTEST_SKIP() << "the Silero model is not in the test data";
        speech = TestPulseServer::speech(QStringLiteral("A sentence to record, and then a pause."), 0.3);
        ASSERT_FALSE(speech.empty());
        // One second of silence at 16,000 samples a second: the pause after the sentence lets its
        // line be committed while the recording still runs.
        speech.insert(speech.end(), 16000, 0.0f);
        context = WhisperContext::open(TestSupport::generatedModel(), TestSupport::sileroModel());
        context->setThreadCount(1);
    }

    // Starts from the test input and waits until it records: samples fed
    // before that would go to no one.
    static testing::AssertionResult startRecording(LiveRecording &recording, const QString &folder)
    {
        // The spy has to exist before start(), or a quick captureStarted could be missed.
        QSignalSpy started(&recording, &LiveRecording::captureStarted);
        QString error;
        if (!recording.start("feed", folder, &error))
            return testing::AssertionFailure() << error.toStdString();
        // captureStarted is awaited further down in the event loop, so the recording must still be
        // opening when start() returns.
        if (!recording.isOpening())
            return testing::AssertionFailure() << "the input was opened on the caller's thread";
        if (!started.wait(10000))
            return testing::AssertionFailure() << "the input did not open";
        return testing::AssertionSuccess();
    }

    // Members go in reverse order, so the server outlives the context and the folder. The
    // recordings are locals of the tests and are gone before any of these.
    TestPulseServer server;
    QTemporaryDir dir;
    std::vector<float> speech;
    std::shared_ptr<WhisperContext> context;
};

} // namespace

TEST_F(LiveRecordingTest, linesArriveWhileRecordingAndTheFileHoldsEverySample)
{
    LiveRecording recording(context, SourceAudio::autoDetect());
    QList<Segment> committed;
    // With the recording as the receiver, lines reported from another thread are queued to the
    // recording's own thread, so the list needs no lock.
    QObject::connect(&recording, &LiveRecording::linesChanged, &recording,
                     [&](const QList<Segment> &lines, const QString &, bool) { committed.append(lines); });
    ASSERT_TRUE(startRecording(recording, dir.path()));
    EXPECT_TRUE(QFileInfo(recording.path()).fileName().startsWith(QLatin1String("Recording ")));
    // A killed process would leave this; a running one is not "unfinished".
    EXPECT_TRUE(LiveRecording::unfinishedRecordings(dir.path()).isEmpty());
    server.feed(speech);
    // Waiting here, before stop(), proves that a line arrives during the recording and not just in
    // its final flush.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !committed.isEmpty(); }));
    server.waitFed();
    // Seconds times 16,000 gives samples. Stopping before the whole clip is recorded would cut it
    // and break the exact length check below.
    ASSERT_TRUE(TestSupport::waitFor([&] { return recording.elapsedSeconds() * 16000 >= double(speech.size()); }));

    QSignalSpy finished(&recording, &LiveRecording::finished);
    recording.stop();
    ASSERT_TRUE(finished.wait(60000));
    const auto outcome = finished.first().first().value<LiveRecording::Outcome>();
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.message.toStdString();
    // Rounding to whole samples undoes the error of the division into seconds, so the two lengths
    // can be compared exactly: 3.0 s must be 48,000 samples.
    EXPECT_EQ(std::int64_t(std::lround(outcome.seconds * 16000)), std::int64_t(speech.size()));
    // Equal lists mean that the live reports carried the final segments once and in order, those
    // of the last flush included.
    EXPECT_EQ(outcome.transcription.segments, committed);
    EXPECT_FALSE(outcome.transcription.failed);
    EXPECT_TRUE(LiveRecording::unfinishedRecordings(dir.path()).isEmpty());
}

TEST_F(LiveRecordingTest, theInputGoingEndsItWithAMessage)
{
    LiveRecording recording(context, SourceAudio::autoDetect());
    ASSERT_TRUE(startRecording(recording, dir.path()));
    server.feed(speech);
    ASSERT_TRUE(TestSupport::waitFor([&] { return recording.elapsedSeconds() > 0.5; }));
    QSignalSpy finished(&recording, &LiveRecording::finished);
    // Takes the input away under the running capture. The recording has to end by itself, with a
    // reason but also with the sound it got so far.
    ASSERT_TRUE(server.unloadFeed());
    ASSERT_TRUE(finished.wait(60000));
    const auto outcome = finished.first().first().value<LiveRecording::Outcome>();
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_GT(outcome.seconds, 0.5);
}

TEST_F(LiveRecordingTest, goingAwayWhileRecordingJoinsEveryThread)
{
    {
        // The inner scope destroys the recording while it captures, without stop(), so the
        // destructor alone has to end the threads.
        LiveRecording recording(context, SourceAudio::autoDetect());
        ASSERT_TRUE(startRecording(recording, dir.path()));
        server.feed(speech);
        ASSERT_TRUE(TestSupport::waitFor([&] { return recording.elapsedSeconds() > 0.5; }));
    }
    // The file is closed and reads as far as it went; its marker stays, as a
    // crash would leave it, naming this process (so the next start offers it).
    const QStringList markers =
        QDir(dir.path()).entryList({QStringLiteral(".*.unfinished")}, QDir::Files | QDir::Hidden);
    // The marker's name begins with a dot, which is why the listing asks for hidden files. The
    // count is asserted first because the next line reads the first entry.
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(TestSupport::readFile(dir.filePath(markers.first())).toLongLong(), QCoreApplication::applicationPid());
}

TEST_F(LiveRecordingTest, anInputThatCannotBeOpenedEndsItWithTheReasonAndLeavesNoFile)
{
    struct Case {
        const char *what;
        bool stopWhileOpening;
        bool pauseWhileOpening;
    };
    // A stop or a pause asked for during the opening must not hide the failure: the three cases
    // expect the same outcome.
    const Case cases[] = {
        {"left alone", false, false}, {"stopped while opening", true, false}, {"paused while opening", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LiveRecording recording(context, SourceAudio::autoDetect());
        QSignalSpy finished(&recording, &LiveRecording::finished);
        QSignalSpy started(&recording, &LiveRecording::captureStarted);
        QString error;
        // start() succeeds even for an input that does not exist, since the opening is still to
        // come; the reason arrives in the outcome's message.
        ASSERT_TRUE(recording.start("no-such-input", dir.path(), &error)) << error.toStdString();
        if (c.stopWhileOpening)
            recording.stop();
        if (c.pauseWhileOpening)
            recording.setPaused(true);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(started.count(), 0);
        const auto outcome = finished.first().first().value<LiveRecording::Outcome>();
        EXPECT_FALSE(outcome.message.isEmpty());
        EXPECT_EQ(outcome.seconds, 0);
        EXPECT_FALSE(recording.isRecording());
        // Hidden entries are listed too, so a marker left behind would fail the test. The cases
        // share one folder, and a leftover would also show in the next case.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(LiveRecordingTest, stopAndPauseAskedWhileOpeningTakeEffectOnceOpen)
{
    {
        LiveRecording recording(context, SourceAudio::autoDetect());
        QSignalSpy finished(&recording, &LiveRecording::finished);
        QString error;
        ASSERT_TRUE(recording.start("feed", dir.path(), &error)) << error.toStdString();
        // No event loop has run since start(), so the stop comes before captureStarted can be
        // handled. It counts as a normal end, without a message.
        recording.stop();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_TRUE(finished.first().first().value<LiveRecording::Outcome>().message.isEmpty());
        EXPECT_FALSE(recording.isRecording());
    }
    LiveRecording recording(context, SourceAudio::autoDetect());
    QSignalSpy started(&recording, &LiveRecording::captureStarted);
    QString error;
    ASSERT_TRUE(recording.start("feed", dir.path(), &error)) << error.toStdString();
    recording.setPaused(true);
    ASSERT_TRUE(started.wait(10000));
    EXPECT_TRUE(recording.isPaused());
    // The end of the program while the input opens: it is waited for.
    LiveRecording opening(context, SourceAudio::autoDetect());
    ASSERT_TRUE(opening.start("feed", dir.path(), &error)) << error.toStdString();
    // stopNow() hands the outcome back directly, so no signal has to be awaited. The first
    // recording is still paused in the same folder meanwhile.
    const LiveRecording::Outcome outcome = opening.stopNow(std::chrono::seconds(30));
    EXPECT_FALSE(opening.isRecording());
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.message.toStdString();
}
