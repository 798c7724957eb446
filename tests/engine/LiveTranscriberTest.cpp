/*
 * Checks where LiveTranscriber cuts a running recording and what it reports from its worker
 * thread. The cut itself is tested as a plain function on speech regions; the other tests push
 * samples, call finish() and wait for the result. Reported is the state shared with the worker:
 * its callbacks store lines and result under a mutex, while two atomics let a test poll without
 * it. Samples come at 16,000 a second and segment times count ticks of 160 samples, or 10 ms, so
 * sample counts are divided by 160 before they are compared with times.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

#include "engine/LiveTranscriber.h"
#include "engine/WhisperContext.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

using VoiceActivity::Region;

namespace {

// Regions, window length and cut are all in ticks, so a window of 1000 is 10 s long. An empty cut
// means that no long enough pause was found.
struct PauseCase {
    const char *name;
    std::vector<Region> regions;
    std::int64_t windowTicks;
    std::optional<std::int64_t> cut;
};

class PauseCutTest : public testing::TestWithParam<PauseCase> {};

// What a transcriber reported, from its worker.
struct Reported {
    // Guards the lists, the report count and the result, which the worker writes while the test
    // may read them. The atomics below can be read without it.
    std::mutex mutex;
    QList<Segment> committed;
    int reports = 0;
    std::optional<LiveTranscriber::Result> result;
    std::atomic<bool> done = false;
    std::atomic<int> committedCount = 0;

    // The callbacks keep a pointer to this object, so it must outlive the transcriber. The tests
    // see to that by creating the transcriber last.
    LiveTranscriber::Reports reports_()
    {
        return {[this](const LiveTranscriber::Lines &lines) {
                    std::lock_guard lock(mutex);
                    committed.append(lines.committed);
                    ++reports;
                    committedCount = int(committed.size());
                },
                [this](const LiveTranscriber::Result &finished) {
                    {
                        std::lock_guard lock(mutex);
                        result = finished;
                    }
                    // Set after the result is stored, so a test that has seen done may read the
                    // result without checking that it is there.
                    done = true;
                }};
    }
};

std::vector<float> silence(double seconds)
{
    return std::vector<float>(size_t(seconds * 16000), 0.0f);
}

} // namespace

TEST_P(PauseCutTest, cutsInTheLastLongSilence)
{
    const PauseCase &c = GetParam();
    // The last argument is the shortest silence that counts as a pause, 50 ticks or half a second.
    EXPECT_EQ(LiveTranscriber::pauseCut(c.regions, c.windowTicks, 50), c.cut);
}

// The cut lies half a pause, 25 ticks, after the speech ends, not in the middle of the silence:
// speech up to 900 gives 925, and the gap from 500 to 600 gives 525. Silence at the window's end
// counts like a gap between regions, but 970 to 1000 is just 30 ticks and too short. A gap of
// exactly 50 is enough: 200 to 250 gives 225.
INSTANTIATE_TEST_SUITE_P(
    Cases, PauseCutTest,
    testing::Values(PauseCase{"noSpeech", {}, 1000, std::nullopt},
                    PauseCase{"speechToTheEnd", {{100, 1000}}, 1000, std::nullopt},
                    PauseCase{"shortSilenceAtTheEnd", {{100, 970}}, 1000, std::nullopt},
                    PauseCase{"longSilenceAtTheEnd", {{100, 900}}, 1000, 925},
                    PauseCase{"shortGapsBetween", {{0, 200}, {230, 500}, {520, 1000}}, 1000, std::nullopt},
                    PauseCase{"theLastLongGapWins", {{0, 200}, {300, 500}, {600, 1000}}, 1000, 525},
                    PauseCase{"aGapOfExactlyAPause", {{0, 200}, {250, 1000}}, 1000, 225}),
    [](const auto &info) { return std::string(info.param.name); });

class LiveTranscriberTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::sileroModel())
            GTEST_SKIP() << "the Silero model is not in the test data";
        context = WhisperContext::open(TestSupport::generatedModel(), TestSupport::sileroModel());
        context->setThreadCount(1);
    }
    std::shared_ptr<WhisperContext> context;
    // GoogleTest builds a new fixture for each test, so the reports start empty.
    Reported reported;
};

TEST_F(LiveTranscriberTest, commitsASentenceAtItsPauseWhileTheRecordingGoesOn)
{
    const std::vector<float> first = TestPulseServer::speech(QStringLiteral("The first sentence is short."), 0.3);
    const std::vector<float> second = TestPulseServer::speech(QStringLiteral("Here is another one."), 0.3);
    ASSERT_FALSE(first.empty());
    LiveTranscriber transcriber(context, SourceAudio::autoDetect(), reported.reports_());
    transcriber.push(first);
    transcriber.push(silence(1.0));
    // Before finish(): the pause alone commits the line.
    ASSERT_TRUE(TestSupport::waitFor([&] { return reported.committedCount > 0; }, std::chrono::seconds(60)));
    transcriber.push(second);
    transcriber.finish();
    ASSERT_TRUE(TestSupport::waitFor([&] { return reported.done.load(); }, std::chrono::seconds(60)));

    std::lock_guard lock(reported.mutex);
    const LiveTranscriber::Result &result = *reported.result;
    ASSERT_GE(result.segments.size(), 2);
    // The reports carried every segment once, in order, on the recording's timeline.
    EXPECT_EQ(reported.committed, result.segments);
    // The 16,000 is the second of silence pushed between the sentences. Two clips of 32,000
    // samples would make 80,000 in total, or 500 ticks.
    const auto total = std::int64_t(first.size() + 16000 + second.size()) / 160;
    for (qsizetype i = 0; i < result.segments.size(); ++i) {
        // Index and id run on across the windows of the recording instead of starting again at 0
        // in each.
        EXPECT_EQ(result.segments[i].index, i);
        EXPECT_EQ(result.segments[i].id, i);
        EXPECT_LE(result.segments[i].startTime, total);
    }
    // The second sentence starts after the first one's pause.
    EXPECT_GE(result.segments.last().startTime, std::int64_t(first.size()) / 160);
    EXPECT_EQ(result.skippedSamples, 0);
    EXPECT_FALSE(result.failed);
}

TEST_F(LiveTranscriberTest, silenceGivesNoLines)
{
    LiveTranscriber transcriber(context, SourceAudio::autoDetect(), reported.reports_());
    transcriber.push(silence(5));
    transcriber.finish();
    // The result has to arrive even when there was nothing to transcribe.
    ASSERT_TRUE(TestSupport::waitFor([&] { return reported.done.load(); }, std::chrono::seconds(30)));
    std::lock_guard lock(reported.mutex);
    EXPECT_TRUE(reported.result->segments.isEmpty());
    EXPECT_TRUE(reported.committed.isEmpty());
}

TEST_F(LiveTranscriberTest, whatItCannotReachIsLeftToTheRecording)
{
    // A window of 2 s, a step of 1 s and a backlog of 4 s, small enough for ten seconds of speech
    // to overrun.
    LivePolicy policy;
    policy.windowSamples = 2 * 16000;
    policy.stepSamples = 16000;
    policy.backlogSamples = 4 * 16000;
    const std::vector<float> speech = TestPulseServer::speech(QStringLiteral("One two three four five six."), 0.1);
    ASSERT_FALSE(speech.empty());
    LiveTranscriber transcriber(context, SourceAudio::autoDetect(), reported.reports_(), policy);
    // Ten seconds at once: far more than the backlog allows.
    std::vector<float> all;
    // Whole clips are added, so the length can pass 160,000 samples by up to one clip. The check
    // below uses the real size for that reason.
    while (all.size() < 10 * 16000)
        all.insert(all.end(), speech.begin(), speech.end());
    transcriber.push(all);
    transcriber.finish();
    ASSERT_TRUE(TestSupport::waitFor([&] { return reported.done.load(); }, std::chrono::seconds(60)));
    std::lock_guard lock(reported.mutex);
    // Once the backlog overflows, what remains is one window, not the whole backlog: of 160,000
    // samples 128,000 would be skipped and the last 32,000 transcribed.
    EXPECT_EQ(reported.result->skippedSamples, std::int64_t(all.size()) - policy.windowSamples);
    // What it did transcribe lies after what it left out.
    for (const Segment &segment : reported.result->segments)
        EXPECT_GE(segment.endTime, reported.result->skippedSamples / 160);
}

TEST(LiveTranscriberWithoutDetectionTest, commitsFullWindowsOnly)
{
    auto context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);
    context->setThreadCount(1);
    LivePolicy policy;
    policy.windowSamples = 2 * 16000;
    Reported reported;
    LiveTranscriber transcriber(context, SourceAudio::autoDetect(), reported.reports_(), policy);
    std::vector<float> noise(5 * 16000);
    // Repeatable noise between -0.1 and 0.099: i = 0 gives -0.1, and i = 1 gives 119 / 1000 - 0.1
    // = 0.019.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = float((i * 7919) % 200) / 1000.0f - 0.1f;
    transcriber.push(noise);
    // Two full windows are committed without a pause to find and before the end.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            // The list is read while the worker may be adding to it, so the condition takes the
            // lock at each poll.
            std::lock_guard lock(reported.mutex);
            return reported.reports > 0 && reported.committed.size() >= 2;
        },
        std::chrono::seconds(60)));
    // Five seconds make two full windows of 2 s and a rest of 1 s, which finish() has to bring out
    // as the third.
    transcriber.finish();
    ASSERT_TRUE(TestSupport::waitFor([&] { return reported.done.load(); }, std::chrono::seconds(60)));
    std::lock_guard lock(reported.mutex);
    ASSERT_GE(reported.result->segments.size(), 3);
    // The second and third windows start at 2 s and 4 s, or 200 and 400 ticks. Times that began
    // again in each window would fail here.
    EXPECT_GE(reported.result->segments[1].startTime, 200);
    EXPECT_GE(reported.result->segments[2].startTime, 400);
}

TEST_F(LiveTranscriberTest, goingAwayMidRunStopsTheEngineAndJoins)
{
    // Noise the engine decodes (without a pause, nothing but full windows).
    std::vector<float> speech(3 * 16000);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = float((i * 7919) % 200) / 1000.0f - 0.1f;
    {
        // The scope ends with up to 15 s of noise still to do, so the destructor has to interrupt
        // the worker. The reports live in the fixture and outlast it.
        LiveTranscriber transcriber(context, SourceAudio::autoDetect(), reported.reports_());
        for (int i = 0; i < 5; ++i)
            transcriber.push(speech);
    }
    // Destroyed without finish(): no result.
    EXPECT_FALSE(reported.done);
}
