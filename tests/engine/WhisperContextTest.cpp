#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <sched.h>
#include <unistd.h>

#include "engine/WhisperContext.h"
#include "model/Log.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

struct EngineRun {
    std::vector<WhisperActionEvent> events;
    bool ended = false;

    int count(size_t alternative) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const WhisperActionEvent &e) { return e.index() == alternative; }));
    }
    int terminalCount() const { return count(2) + count(3) + count(4); }
    const WhisperActionEvent *last() const { return events.empty() ? nullptr : &events.back(); }
};

// Without OpenMP (which ThreadSanitizer cannot see into) ggml makes a thread
// pool for every 32 ms chunk the Silero model reads: ten seconds take minutes.
#if defined(__SANITIZE_THREAD__)
#define SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER()                                                                   \
    GTEST_SKIP() << "voice-activity detection is too slow under ThreadSanitizer"
#else
#define SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

EngineRun drain(WhisperActionStream &stream, std::chrono::milliseconds timeout = 120s)
{
    EngineRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        bool timedOut = false;
        auto event = stream.next(100ms, &timedOut);
        if (timedOut)
            continue;
        if (!event) {
            run.ended = true;
            break;
        }
        run.events.push_back(std::move(*event));
    }
    return run;
}

std::vector<float> tone(double seconds, double frequency = 440, float amplitude = 0.3f)
{
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * frequency * double(i) / 16000));
    return samples;
}

// Each segment's start and end, which a failure prints readably.
std::vector<std::pair<std::int64_t, std::int64_t>> segmentTimes(const QList<Segment> &segments)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    for (const Segment &segment : segments)
        times.emplace_back(segment.startTime, segment.endTime);
    return times;
}

std::shared_ptr<WhisperContext> openGenerated(const std::optional<QString> &vad = std::nullopt)
{
    return WhisperContext::open(TestSupport::generatedModel(), vad);
}

} // namespace

TEST(WhisperContextTest, threadCountLeavesTwoCoresFreeAndStopsAtEight)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {6, 4}, {10, 8}, {64, 8}};
    for (auto [cores, threads] : cases)
        EXPECT_EQ(WhisperContext::threadCountForCores(cores), threads) << cores;
}

// A batch job that Slurm or taskset gives two cores of sixty-four runs two
// threads' worth, not eight that wait on each other.
TEST(WhisperContextTest, usableCoresAreTheAffinityNotTheMachine)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int usable = WhisperContext::usableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(WhisperContext::usableCores(), CPU_COUNT(&before));
}

TEST(WhisperContextTest, theLanguageListIsTheEngines)
{
    EXPECT_EQ(SourceAudio::languageCodes(), WhisperContext::languageCodes());
}

TEST(WhisperContextTest, languageIsChosenByIdUnlessAutomatic)
{
    const QStringList codes = WhisperContext::languageCodes();
    ASSERT_GT(codes.size(), 2);
    EXPECT_EQ(codes.first(), QStringLiteral("en"));
    EXPECT_FALSE(WhisperContext::engineLanguage(SourceAudio::autoDetect()).has_value());
    EXPECT_FALSE(WhisperContext::engineLanguage(SourceAudio{5, QStringLiteral("auto"), {}}).has_value());
    EXPECT_EQ(WhisperContext::engineLanguage(SourceAudio{0, QStringLiteral("de"), {}}), QStringLiteral("en"))
        << "the id decides, not the code";
    EXPECT_EQ(WhisperContext::engineLanguage(SourceAudio{2, QStringLiteral("xx"), {}}), codes[2]);
    EXPECT_FALSE(WhisperContext::engineLanguage(SourceAudio{100000, QStringLiteral("xx"), {}}).has_value());
}

TEST(WhisperContextTest, aModelThatCannotBeOpenedIsReported)
{
    testing::internal::CaptureStdout();
    EXPECT_THROW(WhisperContext::open(QStringLiteral("/nonexistent/model.bin"), std::nullopt), WhisperError);
    const std::string out = testing::internal::GetCapturedStdout();
    // The path is the user's: private unless private logging asks for it.
    EXPECT_NE(out.find("Couldn't load model at <private>\n"), std::string::npos) << out;
    Log::setPrivateValuesShown(true);
    testing::internal::CaptureStdout();
    EXPECT_THROW(WhisperContext::open(QStringLiteral("/nonexistent/model.bin"), std::nullopt), WhisperError);
    Log::setPrivateValuesShown(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't load model at /nonexistent/model.bin"),
              std::string::npos);
    EXPECT_EQ(WhisperError::couldNotInitializeContext().localizedDescription(),
              QStringLiteral("Could not load the transcription model."));
    EXPECT_EQ(WhisperError::transcriptionFailed(-1).localizedDescription(),
              QStringLiteral("Transcription failed. (-1)"));
}

TEST(WhisperContextTest, aRunStreamsSegmentsAndEndsWithOneFinished)
{
    auto context = openGenerated();
    testing::internal::CaptureStdout();
    auto stream = context->transcribe(tone(3), SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")});
    EngineRun run = drain(*stream);
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.terminalCount(), 1);
    ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*run.last()));
    EXPECT_NE(out.find("Selecting "), std::string::npos);
    EXPECT_NE(out.find(" threads"), std::string::npos);
    // whisper.cpp's own segment lines are transcribed text: kept off the console.
    EXPECT_EQ(out.find("-->"), std::string::npos) << out;

    for (const auto &event : run.events) {
        if (auto *p = std::get_if<WhisperAction::Progress>(&event)) {
            EXPECT_GE(p->fraction, 0.0);
            EXPECT_LE(p->fraction, 1.0);
        }
    }
    const auto &segments = std::get<WhisperAction::Finished>(*run.last()).segments;
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_EQ(run.count(0), segments.size()) << "each kept segment is also sent on its own";
    for (const Segment &segment : segments) {
        EXPECT_FALSE(segment.isNonSpeech());
        EXPECT_FALSE(segment.tokens.isEmpty());
        EXPECT_FALSE(segment.speaker.has_value());
        for (qsizetype j = 0; j < segment.tokens.size(); ++j)
            EXPECT_EQ(segment.tokens[j].index, j);
    }
}

TEST(WhisperContextTest, aRunCancelledAtOnceEndsCanceledWithoutFinished)
{
    auto context = openGenerated();
    testing::internal::CaptureStdout();
    auto stream = context->transcribe(tone(120), SourceAudio::autoDetect());
    context->cancel();
    EngineRun run = drain(*stream);
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.terminalCount(), 1);
    EXPECT_TRUE(std::holds_alternative<WhisperAction::Canceled>(*run.last()));
    EXPECT_EQ(run.count(3), 0);
}

TEST(WhisperContextTest, aSecondRunSilencesTheFirstStream)
{
    auto context = openGenerated();
    testing::internal::CaptureStdout();
    auto first = context->transcribe(tone(120), SourceAudio::autoDetect());
    auto second = context->transcribe(tone(2), SourceAudio::autoDetect());

    // Whatever the first run sent before the second started is buffered; after
    // that it gets nothing, not even an end event.
    EngineRun firstRun = drain(*first, 5s);
    EngineRun secondRun = drain(*second);
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(firstRun.ended);
    EXPECT_EQ(firstRun.terminalCount(), 0);
    ASSERT_TRUE(secondRun.ended);
    EXPECT_EQ(secondRun.terminalCount(), 1);
    EXPECT_TRUE(std::holds_alternative<WhisperAction::Finished>(*secondRun.last()));
}

TEST(WhisperContextTest, destroyingTheContextStopsItsRun)
{
    auto context = openGenerated();
    testing::internal::CaptureStdout();
    auto stream = context->transcribe(tone(300), SourceAudio::autoDetect());
    context.reset();
    EngineRun run = drain(*stream, 60s);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.ended);
    EXPECT_LE(run.terminalCount(), 1);
    EXPECT_EQ(run.count(3), 0);
}

TEST(WhisperContextTest, voiceActivityDetectionFindsNoSpeechInSilence)
{
    SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER();
    PARLUNE_REQUIRE_TESTDATA(vad, QStringLiteral("ggml-silero-v5.1.2.bin"));
    auto context = openGenerated(vad);
    testing::internal::CaptureStdout();
    auto stream = context->transcribe(std::vector<float>(16000 * 10, 0.0f), SourceAudio::autoDetect());
    EngineRun run = drain(*stream);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.terminalCount(), 1);
    ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*run.last()));
    EXPECT_TRUE(std::get<WhisperAction::Finished>(*run.last()).segments.isEmpty());
}

TEST(WhisperContextTest, voiceActivityDetectionFindsSpeechInTheSample)
{
    SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER();
    PARLUNE_REQUIRE_TESTDATA(vad, QStringLiteral("ggml-silero-v5.1.2.bin"));
    const std::vector<float> speech =
        TestSupport::decodeToSamples(QStringLiteral(PARLUNE_SOURCE_DIR "/third_party/whisper.cpp/samples/jfk.mp3"));
    ASSERT_GT(speech.size(), size_t(16000 * 10));
    auto context = openGenerated(vad);
    testing::internal::CaptureStdout();
    auto stream = context->transcribe(speech, SourceAudio::autoDetect());
    EngineRun run = drain(*stream);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*run.last()));
    const auto &segments = std::get<WhisperAction::Finished>(*run.last()).segments;
    ASSERT_FALSE(segments.isEmpty());
    // Speech starts 0.29 s in; the times are those of the samples given.
    EXPECT_GE(segments.first().startTime, 20);
    EXPECT_LE(segments.first().startTime, 40);
}

TEST(WhisperContextTest, commandLineRunsTakeEveryCoreUpToEight)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {6, 6}, {8, 8}, {64, 8}};
    for (auto [cores, threads] : cases)
        EXPECT_EQ(WhisperContext::allCoresThreadCount(cores), threads) << cores;
    for (const int threads : {1, 2, 8})
        EXPECT_EQ(WhisperContext::detectionThreadCount(threads), 1) << threads;
}

TEST(WhisperContextTest, automaticDetectionReportsTheLanguageHeard)
{
    auto context = openGenerated();
    const SourceAudio english{0, QStringLiteral("en"), QStringLiteral("English")};
    const std::pair<SourceAudio, bool> cases[] = {{SourceAudio::autoDetect(), true}, {english, false}};
    for (const auto &[language, reported] : cases) {
        testing::internal::CaptureStdout();
        auto stream = context->transcribe(tone(3), language);
        EngineRun run = drain(*stream);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*run.last())) << language.code.toStdString();
        const std::optional<std::int32_t> heard = std::get<WhisperAction::Finished>(*run.last()).languageId;
        EXPECT_EQ(heard.has_value(), reported) << language.code.toStdString();
        if (heard) {
            EXPECT_GE(*heard, 0);
            EXPECT_LT(*heard, WhisperContext::languageCodes().size());
        }
    }
}

// Stepwise detection is there to be stopped and followed; what it hears, and so
// what is transcribed and when, must be what whisper.cpp's own pass gives.
TEST(WhisperContextTest, stepwiseDetectionTranscribesAsWhisperCppsOwn)
{
    SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER();
    PARLUNE_REQUIRE_TESTDATA(vad, QStringLiteral("ggml-silero-v5.1.2.bin"));
    const std::vector<float> speech =
        TestSupport::decodeToSamples(QStringLiteral(PARLUNE_SOURCE_DIR "/third_party/whisper.cpp/samples/jfk.mp3"));
    ASSERT_FALSE(speech.empty());
    // Past the first 30 s window, and across the 20 s pieces a long recording is read in.
    std::vector<float> late(size_t(16000 * 31), 0.0f);
    late.insert(late.end(), speech.begin(), speech.end());
    std::vector<float> speechAndTone = speech;
    const std::vector<float> beep = tone(4);
    speechAndTone.insert(speechAndTone.end(), beep.begin(), beep.end());
    // Many stretches of speech, so that the later segments' times go through
    // many points of the map from the gathered speech back to the recording,
    // with pauses of different lengths between them (some joined, some not).
    const auto conversation = [&](double seconds) {
        std::vector<float> samples;
        for (int turn = 0; double(samples.size()) < seconds * 16000; ++turn) {
            samples.insert(samples.end(), speech.begin(), speech.end());
            samples.insert(samples.end(), size_t(16000 * (0.15 + 0.9 * (turn % 4))), 0.0f);
            if (turn % 3 == 2) {
                const std::vector<float> quiet = tone(1.5, 300, 0.05f);
                samples.insert(samples.end(), quiet.begin(), quiet.end());
            }
        }
        samples.resize(size_t(seconds * 16000));
        return samples;
    };

    const struct {
        const char *name;
        std::vector<float> samples;
        bool speech;
        qsizetype leastSegments;
    } cases[] = {
        {"speech", speech, true, 1},
        {"silence", std::vector<float>(16000 * 4, 0.0f), false, 0},
        {"tone", tone(3), false, 0},
        {"speech after long silence", late, true, 1},
        {"speech then a tone", speechAndTone, true, 1},
        {"30 seconds of conversation", conversation(30), true, 1},
        {"3 minutes of conversation", conversation(180), true, 4},
    };
    auto stepwise = WhisperContext::open(TestSupport::generatedModel(), vad);
    auto builtIn = WhisperContext::open(TestSupport::generatedModel(), vad, WhisperContext::SpeechDetection::builtIn);
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        EngineRun ours = drain(*stepwise->transcribe(c.samples, SourceAudio::autoDetect()));
        EngineRun theirs = drain(*builtIn->transcribe(c.samples, SourceAudio::autoDetect()));
        // Read as a session reads a file: piece by piece, never the whole.
        std::int64_t longestRead = 0;
        const auto source = [&](std::int64_t from, std::int64_t to) {
            longestRead = std::max(longestRead, to - from);
            return std::optional(std::vector<float>(c.samples.begin() + from, c.samples.begin() + to));
        };
        EngineRun read =
            drain(*stepwise->transcribe(std::int64_t(c.samples.size()), source, SourceAudio::autoDetect()));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ours.ended && theirs.ended && read.ended) << c.name;
        ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*read.last())) << c.name;
        EXPECT_EQ(std::get<WhisperAction::Finished>(*read.last()).segments,
                  std::get<WhisperAction::Finished>(*theirs.last()).segments)
            << c.name;
        EXPECT_LE(longestRead, 20 * 16000) << c.name;
        ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*ours.last())) << c.name;
        ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*theirs.last())) << c.name;
        const auto &a = std::get<WhisperAction::Finished>(*ours.last());
        const auto &b = std::get<WhisperAction::Finished>(*theirs.last());
        EXPECT_EQ(segmentTimes(a.segments), segmentTimes(b.segments)) << c.name;
        EXPECT_EQ(a.segments, b.segments) << c.name;
        EXPECT_EQ(a.segments.isEmpty(), !c.speech) << c.name;
        EXPECT_GE(b.segments.size(), c.leastSegments) << c.name;
        if (!b.segments.isEmpty()) {
            EXPECT_EQ(a.languageId, b.languageId) << c.name;
        }
        // Segments sent one by one carry the same times as the final list.
        QList<Segment> sent;
        for (const auto &event : ours.events) {
            if (auto *s = std::get_if<WhisperAction::NewSegment>(&event))
                sent.append(s->segment);
        }
        EXPECT_EQ(sent, a.segments) << c.name;
    }
}

TEST(WhisperContextTest, aRecordingThatCannotBeReadEndsInError)
{
    const QString silero = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
    for (const std::optional<QString> &vad : {std::optional<QString>(), std::optional<QString>(silero)}) {
        if (vad && vad->isEmpty())
            continue;
        auto context = openGenerated(vad);
        EngineRun run = drain(*context->transcribe(
            16000 * 5, [](std::int64_t, std::int64_t) { return std::optional<std::vector<float>>(); },
            SourceAudio::autoDetect()));
        ASSERT_TRUE(run.ended);
        ASSERT_EQ(run.terminalCount(), 1);
        EXPECT_TRUE(std::holds_alternative<WhisperAction::Error>(*run.last())) << (vad ? "detection" : "none");
    }
}

// A cancel ends the run soon at every stage: the detection pass, the language
// detection's encoder pass and decoding.
TEST(WhisperContextTest, aCancelEndsTheRunWithinItsBound)
{
    const QString silero = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
    const std::optional<QString> vad = silero.isEmpty() ? std::nullopt : std::optional<QString>(silero);
    const SourceAudio english{0, QStringLiteral("en"), QStringLiteral("English")};
    const struct {
        const char *stage;
        bool detection;
        SourceAudio language;
        double seconds;
        bool afterFirstProgress;
        std::chrono::milliseconds bound;
    } cases[] = {
        {"detection", true, english, 15 * 60, true, 1s},
        {"language detection", false, SourceAudio::autoDetect(), 120, false, 2s},
        {"decoding", false, english, 120, true, 2s},
    };
    for (const auto &c : cases) {
        if (c.detection && !vad)
            continue;
#if defined(__SANITIZE_THREAD__)
        if (c.detection)
            continue;
#endif
        auto context = WhisperContext::open(TestSupport::generatedModel(), c.detection ? vad : std::nullopt);
        testing::internal::CaptureStdout();
        auto stream = context->transcribe(tone(c.seconds), c.language);
        std::optional<double> progressAtCancel;
        if (c.afterFirstProgress) {
            while (auto event = stream->next(10s, nullptr)) {
                if (auto *p = std::get_if<WhisperAction::Progress>(&*event)) {
                    progressAtCancel = p->fraction;
                    break;
                }
            }
            ASSERT_TRUE(progressAtCancel.has_value()) << c.stage;
        }
        context->cancel();
        EngineRun run = drain(*stream, c.bound * TestSupport::sanitizerSlowdown());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(run.ended) << c.stage << ": still running after the bound";
        EXPECT_TRUE(std::holds_alternative<WhisperAction::Canceled>(*run.last())) << c.stage;
        if (c.detection) {
            EXPECT_LT(*progressAtCancel, 0.1) << "cancelled before detection ended";
        }
    }
}

// Off, tokens carry no times, as before; on, every token lies inside its
// segment, after the one ahead of it, with speech gathered by voice-activity
// detection too (whose times map back onto the samples given).
TEST(WhisperContextTest, tokenTimesLieInsideTheirSegmentInOrder)
{
    SKIP_SLOW_DETECTION_UNDER_THREAD_SANITIZER();
    const QString vad = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
    std::vector<float> speech =
        TestSupport::decodeToSamples(QStringLiteral(PARLUNE_SOURCE_DIR "/third_party/whisper.cpp/samples/jfk.mp3"));
    ASSERT_GT(speech.size(), size_t(16000 * 5));
    speech.resize(16000 * 5);
    const struct {
        bool timed;
        bool detection;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "timed " << c.timed << ", detection " << c.detection);
        if (c.detection && vad.isEmpty())
            continue;
        auto context = openGenerated(c.detection ? std::optional<QString>(vad) : std::nullopt);
        context->setTokenTimestamps(c.timed);
        testing::internal::CaptureStdout();
        auto stream = context->transcribe(speech, SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")});
        EngineRun run = drain(*stream);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(std::holds_alternative<WhisperAction::Finished>(*run.last()));
        const auto &segments = std::get<WhisperAction::Finished>(*run.last()).segments;
        ASSERT_FALSE(segments.isEmpty());
        for (const Segment &segment : segments) {
            std::int64_t previous = segment.startTime;
            for (const Token &token : segment.tokens) {
                if (!c.timed) {
                    EXPECT_EQ(token.data.startTime, -1);
                    EXPECT_EQ(token.data.endTime, -1);
                    continue;
                }
                EXPECT_GE(token.data.startTime, previous) << qPrintable(token.text);
                EXPECT_GE(token.data.endTime, token.data.startTime) << qPrintable(token.text);
                EXPECT_LE(token.data.endTime, std::max(segment.startTime, segment.endTime)) << qPrintable(token.text);
                previous = token.data.endTime;
            }
        }
    }
}

TEST(WhisperContextTest, aPromptIsCountedByTheModelsTokenizer)
{
    const auto context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);
    // Half of the generated model's 448-token text context, as for every released model.
    EXPECT_EQ(context->promptTokenLimit(), 224);
    EXPECT_EQ(context->promptTokenCount(QString()), 0);
    // Its vocabulary splits the word it always says into " Par" and "lune".
    EXPECT_EQ(context->promptTokenCount(QStringLiteral(" Parlune")), 2);
    const int one = context->promptTokenCount(QStringLiteral("Schäfer, Oberhausen"));
    EXPECT_GT(one, 2);
    EXPECT_EQ(context->promptTokenCount(QStringLiteral("Schäfer, Oberhausen").repeated(20)), 20 * one)
        << "no limit of its own on the count";
}

// 64 decoder layers overflow ggml's graph: an assertion inside ggml that ended
// the program (exit 134, the application's whole session lost). With the
// model check's bounds lifted, the run that meets it fails (stepwise runs
// make their state per run) or the load does (the built-in detection's
// context makes its state at once), and this process goes on to load and run
// another model.
TEST(WhisperContextTest, anAssertionInsideTheEngineFailsTheRunNotTheProgram)
{
#if defined(__SANITIZE_THREAD__)
    // The engine is left uninstrumented there; an exception that unwinds out
    // of its frames leaves ThreadSanitizer's record of that thread behind,
    // and the run thread's next locked hand-over is reported as a race. The
    // test runs plainly and under AddressSanitizer.
    GTEST_SKIP() << "an exception through uninstrumented engine frames confuses ThreadSanitizer";
#endif
    const QString model = QDir(QDir::tempPath()).filePath(QStringLiteral("parlune-deep-%1.bin").arg(::getpid()));
    const auto removeModel = qScopeGuard([&model] { QFile::remove(model); });
    QProcess maker;
    maker.start(QStringLiteral(MAKE_TEST_MODEL),
                {QStringLiteral("--out"), model, QStringLiteral("--text-layers"), QStringLiteral("64")});
    ASSERT_TRUE(maker.waitForFinished(60000));
    ASSERT_EQ(maker.exitCode(), 0);
    qputenv("PARLUNE_ACCEPT_UNBOUNDED_MODEL", "1");
    const auto bounded = qScopeGuard([] { qunsetenv("PARLUNE_ACCEPT_UNBOUNDED_MODEL"); });
    const SourceAudio english{0, QStringLiteral("en"), QStringLiteral("English")};

    auto deep = WhisperContext::open(model, std::nullopt, WhisperContext::SpeechDetection::stepwise);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EngineRun failed = drain(*deep->transcribe(tone(1), english));
        ASSERT_TRUE(failed.ended);
        ASSERT_EQ(failed.terminalCount(), 1);
        const auto *error = std::get_if<WhisperAction::Error>(failed.last());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error, WhisperError::engineFailed());
    }
    EXPECT_THROW(WhisperContext::open(model, std::nullopt, WhisperContext::SpeechDetection::builtIn), WhisperError);

    EngineRun good = drain(*openGenerated()->transcribe(tone(1), english));
    ASSERT_TRUE(good.ended);
    EXPECT_TRUE(std::holds_alternative<WhisperAction::Finished>(*good.last()));
}
