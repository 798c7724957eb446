#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/LocalTranscriptionSession.h"
#include "engine/WhisperContext.h"
#include "media/MediaFixtures.h"
#include "media/WavFile.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using TestSupport::LogCapture;

namespace {

constexpr std::int64_t kHalfHour = 28'800'000;

// A delegate on the main thread that records what a session reports and can
// ask the run to stop from a given update on.
class RecordingDelegate : public QObject, public TranscriptionTaskDelegate {
public:
    struct Window {
        std::int64_t start, end, total;
    };
    QList<TranscriptionTask> updates;
    QList<Window> windows;
    int stopAtUpdate = -1; // -1: never; 0: before the run starts
    std::stop_source stop;
    bool ended = false;
    std::shared_ptr<const Transcription> transcription;

    void update(const TranscriptionTask &task, RunToken) override
    {
        updates.append(task);
        if (stopAtUpdate > 0 && updates.size() >= stopAtUpdate)
            stop.request_stop();
    }
    void finished(const TranscriptionTask &task, RunToken, std::shared_ptr<const Transcription> result) override
    {
        updates.append(task);
        transcription = std::move(result);
    }
    // The run's transcription; it ended done.
    const Transcription &result() const
    {
        static const Transcription none;
        return transcription ? *transcription : none;
    }
    void windowStarted(const TranscriptionTask &, RunToken, std::int64_t start, std::int64_t end,
                       std::int64_t total) override
    {
        windows.append({start, end, total});
    }

    const State &lastState() const { return updates.last().state; }
};

TranscriptionTask taskFor(const QString &path)
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileURL = QUrl::fromLocalFile(path);
    task.fileType = TranscriptionTask::FileType::forFileName(path);
    task.state = State::queued();
    return task;
}

// Runs the session on a worker, as the queue does, while this thread takes
// its reports.
void runOnWorker(LocalTranscriptionSession &session, const TranscriptionTask &task, RecordingDelegate &delegate,
                 const SourceAudio &language = SourceAudio::autoDetect())
{
    if (delegate.stopAtUpdate == 0)
        delegate.stop.request_stop();
    const DelegateLink link(&delegate, &delegate, 1, delegate.stop.get_token());
    std::thread worker([&] {
        session.run(task, language, link);
        link.post([&delegate] { delegate.ended = true; });
    });
    const bool ended = TestSupport::waitFor([&] { return delegate.ended; }, std::chrono::minutes(5));
    if (!ended)
        delegate.stop.request_stop();
    worker.join();
    ASSERT_TRUE(ended) << "the session took too long";
}

// Synthetic audio for the window search: silent blocks where asked, noise elsewhere.
LocalTranscriptionSession::SampleReader readerWithQuietAt(std::vector<std::int64_t> quietBlocks)
{
    return [quietBlocks](std::int64_t a, std::int64_t b, QString *) -> std::optional<std::vector<float>> {
        std::vector<float> samples(size_t(b - a));
        for (std::int64_t i = a; i < b; ++i) {
            const std::int64_t block = i / ChunkingPolicy::searchBlockSize;
            const bool quiet = std::find(quietBlocks.begin(), quietBlocks.end(), block) != quietBlocks.end();
            samples[size_t(i - a)] = quiet ? 0.0f : ((i % 7) - 3) * 0.1f;
        }
        return samples;
    };
}

std::vector<std::pair<std::int64_t, std::int64_t>> windows(std::int64_t total,
                                                           const LocalTranscriptionSession::SampleReader &read)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    std::int64_t start = 0;
    while (start < total) {
        QString error;
        const auto end = LocalTranscriptionSession::windowEnd(start, total, ChunkingPolicy{}, read, &error);
        if (!end || *end <= start)
            break;
        result.emplace_back(start, *end);
        start = *end;
    }
    return result;
}

} // namespace

TEST(LocalTranscriptionSessionTest, quietestCutIsTheMiddleOfTheQuietestBlock)
{
    const std::vector<float> loud(16, 0.5f);
    EXPECT_EQ(LocalTranscriptionSession::quietestCutOffset(loud, 16), 8) << "block as long as the samples";
    EXPECT_EQ(LocalTranscriptionSession::quietestCutOffset(loud, 20), 8);
    EXPECT_EQ(LocalTranscriptionSession::quietestCutOffset(std::vector<float>(16, 0.0f), 4), 2)
        << "equal blocks keep the first";

    std::vector<float> samples(20, 0.5f);
    for (int i = 8; i < 12; ++i)
        samples[size_t(i)] = -0.01f;
    EXPECT_EQ(LocalTranscriptionSession::quietestCutOffset(samples, 4), 10);

    // A quieter rest shorter than a block does not count.
    std::vector<float> rest(18, 0.5f);
    rest[16] = rest[17] = 0;
    EXPECT_EQ(LocalTranscriptionSession::quietestCutOffset(rest, 4), 2);
}

TEST(LocalTranscriptionSessionTest, recordingsUpToHalfAnHourAreOneWindow)
{
    auto never = [](std::int64_t, std::int64_t, QString *) -> std::optional<std::vector<float>> {
        ADD_FAILURE() << "no cut search expected";
        return std::nullopt;
    };
    EXPECT_EQ(windows(kHalfHour, never), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, kHalfHour}}));
    EXPECT_EQ(windows(1, never), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}}));
}

TEST(LocalTranscriptionSessionTest, longerRecordingsAreCutInTheLastHalfMinuteOfEachWindow)
{
    const auto noise = readerWithQuietAt({});
    for (const std::int64_t total : {kHalfHour + 1, std::int64_t(40'000'000)}) {
        const auto cuts = windows(total, noise);
        ASSERT_EQ(cuts.size(), 3u) << total;
        EXPECT_EQ(cuts.front().first, 0);
        EXPECT_EQ(cuts.back().second, total);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const std::int64_t start = cuts[i].first, end = cuts[i].second;
            EXPECT_EQ(cuts[i + 1].first, end) << "windows touch";
            EXPECT_GE(end, start + 13'920'800);
            EXPECT_LE(end, start + 14'399'200);
            EXPECT_EQ((end - (start + 13'920'800)) % 1600, 0) << "the middle of a block";
        }
    }
    // All silent: every block is as quiet, so the first block of each search wins.
    auto silent = [](std::int64_t a, std::int64_t b, QString *) {
        return std::optional(std::vector<float>(size_t(b - a)));
    };
    const auto first = windows(40'000'000, silent);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].second, 13'920'800);
    EXPECT_EQ(first[1].second, 13'920'800 * 2);
    const auto shortRest = windows(kHalfHour + 1, silent);
    EXPECT_GE(shortRest.back().second - shortRest.back().first, 1601);
}

TEST(LocalTranscriptionSessionTest, theCutFollowsTheQuietestBlock)
{
    // Block 8,800 lies 20 s into the first search stretch (which starts at block 8,700).
    const auto cuts = windows(40'000'000, readerWithQuietAt({8'800}));
    ASSERT_FALSE(cuts.empty());
    EXPECT_EQ(cuts[0].second, 8'800 * 1600 + 800);
}

TEST(LocalTranscriptionSessionTest, aFailedSearchReadStopsTheWindowing)
{
    auto failing = [](std::int64_t, std::int64_t, QString *error) -> std::optional<std::vector<float>> {
        *error = QStringLiteral("gone");
        return std::nullopt;
    };
    QString error;
    EXPECT_FALSE(LocalTranscriptionSession::windowEnd(0, 40'000'000, ChunkingPolicy{}, failing, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("gone"));
}

TEST(LocalTranscriptionSessionTest, segmentsAreShiftedOntoTheFileTimeline)
{
    Segment segment;
    segment.index = 7;
    segment.startTime = 10;
    segment.endTime = 250;
    segment.text = QStringLiteral(" hi");
    Token unknownTime, zeroTime;
    unknownTime.data.startTime = unknownTime.data.endTime = -1;
    zeroTime.data.startTime = 0;
    zeroTime.data.endTime = 5;
    segment.tokens = {unknownTime, zeroTime};

    const std::int64_t offset = 13'920'800 / 160;
    ASSERT_EQ(offset, 87'005);
    const Segment moved = LocalTranscriptionSession::shifted(segment, offset, 3);
    EXPECT_EQ(moved.index, 3);
    EXPECT_EQ(moved.startTime, 87'015);
    EXPECT_EQ(moved.endTime, 87'255);
    EXPECT_EQ(moved.text, segment.text);
    EXPECT_EQ(moved.tokens[0].data.startTime, -1);
    EXPECT_EQ(moved.tokens[0].data.endTime, -1);
    EXPECT_EQ(moved.tokens[1].data.startTime, offset);
    EXPECT_EQ(moved.tokens[1].data.endTime, offset + 5);
}

class SessionRunTest : public testing::Test {
protected:
    void SetUp() override { context = WhisperContext::open(TestSupport::generatedModel(), vadModel()); }

    static std::optional<QString> vadModel()
    {
        const QString path = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }

    QTemporaryDir media; // before the private folder, so it lies outside it
    MediaFixtures::PrivateTemp temp;
    std::shared_ptr<WhisperContext> context;
};

TEST_F(SessionRunTest, aShortFileEndsDoneWithItsTranscription)
{
    const QString path = media.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("espeak-ng -w %1 Good_morning_to_everyone.").arg(path)));
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    const TranscriptionTask task = taskFor(path);
    const SourceAudio german{2, QStringLiteral("de"), QStringLiteral("German")};
    testing::internal::CaptureStdout();
    runOnWorker(session, task, delegate, german);
    testing::internal::GetCapturedStdout();

    ASSERT_GE(delegate.updates.size(), 2);
    EXPECT_EQ(delegate.updates.first().state, State::progress(0));
    ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
    const Transcription &result = delegate.result();
    EXPECT_EQ(result.id, task.id);
    EXPECT_EQ(result.fileName, QStringLiteral("speech.wav"));
    EXPECT_EQ(result.sourceAudio, german);
    EXPECT_FALSE(result.detectedLanguage.has_value()) << "a chosen language is not detected";
    EXPECT_FALSE(result.segments.isEmpty());
    double previous = 0;
    for (const TranscriptionTask &update : delegate.updates) {
        EXPECT_EQ(update.id, task.id);
        if (update.state.is(State::Kind::progress)) {
            EXPECT_GE(update.state.fraction(), previous);
            EXPECT_LE(update.state.fraction(), 1.0);
            previous = update.state.fraction();
        }
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
}

TEST_F(SessionRunTest, automaticDetectionRecordsTheLanguageHeard)
{
    const QString path = media.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("espeak-ng -w %1 Good_morning_to_everyone.").arg(path)));
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    testing::internal::CaptureStdout();
    runOnWorker(session, taskFor(path), delegate, SourceAudio::autoDetect());
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
    const Transcription &result = delegate.result();
    EXPECT_EQ(result.sourceAudio, SourceAudio::autoDetect());
    ASSERT_TRUE(result.detectedLanguage.has_value());
    EXPECT_EQ(SourceAudio::forId(result.detectedLanguage->id), result.detectedLanguage);
}

TEST_F(SessionRunTest, aLongRecordingIsTranscribedWindowByWindowOnItsOwnTimeline)
{
    // The windowing of hours of sound, scaled down: recordings over a minute
    // are cut into windows of at most 30 s, at the quietest place of each
    // window's last 5 s. 75 s of silence with a sentence at 10, 40 and 65 s.
    const ChunkingPolicy minutes{60 * 16000, 30 * 16000, 5 * 16000};
    const QString speech = media.filePath(QStringLiteral("s.wav"));
    const QString path = media.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("espeak-ng -w %1 This_is_a_sentence.").arg(speech)));
    ASSERT_TRUE(MediaFixtures::run(
        QStringLiteral("ffmpeg -v error -i %1 -filter_complex "
                       "[0]asplit=3[a][b][c];[a]adelay=10000[a1];[b]adelay=40000[b1];[c]adelay=65000[c1];"
                       "[a1][b1][c1]amix=inputs=3:normalize=0,apad=whole_dur=75 -ar 16000 -ac 1 %2")
            .arg(speech, path)));

    // Without voice-activity detection, the generated model says one word at
    // the start of every window it is given: the segments show where each began.
    context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);
    LocalTranscriptionSession session(context, minutes);
    RecordingDelegate delegate;
    runOnWorker(session, taskFor(path), delegate);

    const std::int64_t total = 75 * 16000;
    ASSERT_EQ(delegate.windows.size(), 3);
    EXPECT_EQ(delegate.windows[0].start, 0);
    for (qsizetype i = 0; i < delegate.windows.size(); ++i) {
        const auto &window = delegate.windows[i];
        EXPECT_EQ(window.total, total);
        EXPECT_LE(window.end - window.start, minutes.windowSamples);
        if (i > 0) {
            EXPECT_EQ(window.start, delegate.windows[i - 1].end) << "windows follow each other";
        }
        if (i + 1 < delegate.windows.size()) {
            EXPECT_GE(window.end, window.start + minutes.windowSamples - minutes.overlapSamples);
        }
    }
    EXPECT_EQ(delegate.windows.last().end, total);

    ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
    const QList<Segment> &segments = delegate.result().segments;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].index, i);
        if (i > 0) {
            EXPECT_GT(segments[i].startTime, segments[i - 1].startTime) << "time order across windows";
        }
    }
    for (const auto &window : delegate.windows) {
        EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                                [&](const Segment &s) { return s.startTime == window.start / 160; }))
            << "a segment at the start of the window beginning at sample " << window.start;
    }
    EXPECT_DOUBLE_EQ(delegate.updates[delegate.updates.size() - 2].state.fraction(), 1.0);
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(SessionRunTest, cancellingWhileAWindowRunsDiscardsTheResult)
{
    const QString path = media.filePath(QStringLiteral("tone.wav"));
    // Three of the engine's 30 s segments: the stop, requested at the first
    // one's progress, comes while the later ones are still to do.
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 90 sine 300").arg(path)));
    context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    delegate.stopAtUpdate = 2; // at the engine's first progress
    runOnWorker(session, taskFor(path), delegate);

    ASSERT_FALSE(delegate.updates.isEmpty());
    EXPECT_EQ(delegate.lastState(), State::canceled());
    for (const TranscriptionTask &update : delegate.updates)
        EXPECT_FALSE(update.state.is(State::Kind::done));
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(SessionRunTest, aRunStoppedBeforeItsConversionEndsChangesNothing)
{
    const QString path = media.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("ffmpeg -v error -f lavfi -i sine=frequency=300:duration=2 %1").arg(path)));
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    delegate.stopAtUpdate = 0;
    runOnWorker(session, taskFor(path), delegate);
    EXPECT_TRUE(delegate.updates.isEmpty());
    EXPECT_TRUE(delegate.windows.isEmpty());
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(SessionRunTest, aFileThatCannotBeConvertedEndsInError)
{
    const QString path = media.filePath(QStringLiteral("notes.mp3"));
    TestSupport::writeFile(path, "this is text, not sound");
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    LogCapture log;
    runOnWorker(session, taskFor(path), delegate);
    ASSERT_EQ(delegate.updates.size(), 1);
    ASSERT_TRUE(delegate.lastState().is(State::Kind::error));
    EXPECT_FALSE(delegate.lastState().message().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("whisper"), QtCriticalMsg, QStringLiteral("Transcribing Error: ")));
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(SessionRunTest, silentAudioOfNoLengthIsDoneAtOnce)
{
    // A WAV holding a header and no samples converts to no samples.
    const QString path = media.filePath(QStringLiteral("empty.wav"));
    TestSupport::writeFile(path, WavWriter::header(16000, 1, 0));
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    runOnWorker(session, taskFor(path), delegate);
    ASSERT_FALSE(delegate.updates.isEmpty());
    ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
    EXPECT_TRUE(delegate.result().segments.isEmpty());
    EXPECT_TRUE(delegate.windows.isEmpty()) << "nothing goes to the engine";
}

TEST_F(SessionRunTest, theTaskLanguageAndVocabularyReachTheEngineInEveryWindow)
{
    // Recordings over 2 s are cut into windows of at most 1 s, as hours are cut.
    const ChunkingPolicy seconds{2 * 16000, 16000, 4000};
    const QString shortPath = media.filePath(QStringLiteral("short.wav"));
    const QString longPath = media.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 1.5 sine 300").arg(shortPath)));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 3 sine 300").arg(longPath)));
    context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);

    const SourceAudio german{2, QStringLiteral("de"), QStringLiteral("German")};
    const SourceAudio english{0, QStringLiteral("en"), QStringLiteral("English")};
    const QString vocabulary = QStringLiteral("Schäfer, Oberhausen, Quarkstrudel");
    const struct {
        const char *name;
        QString path;
        SourceAudio language;
        RunOptions options;
        bool severalWindows;
        std::optional<QString> engineLanguage;
    } cases[] = {
        {"as before", longPath, SourceAudio::autoDetect(), {}, true, std::nullopt},
        {"translated, detected",
         shortPath,
         SourceAudio::autoDetect(),
         {SpeechTask::translate, SpeakerLabeling::none, {}},
         false,
         std::nullopt},
        {"translated from German with a vocabulary",
         longPath,
         german,
         {SpeechTask::translate, SpeakerLabeling::none, vocabulary},
         true,
         QStringLiteral("de")},
        {"transcribed with a vocabulary",
         shortPath,
         english,
         {SpeechTask::transcribe, SpeakerLabeling::none, QStringLiteral("Parlune")},
         false,
         QStringLiteral("en")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        QList<WhisperContext::EngineParameters> seen;
        WhisperContext::setParameterObserver([&](const WhisperContext::EngineParameters &parameters) {
            std::lock_guard lock(mutex);
            seen.append(parameters);
        });
        LocalTranscriptionSession session(context, seconds);
        RecordingDelegate delegate;
        TranscriptionTask task = taskFor(c.path);
        task.options = c.options;
        runOnWorker(session, task, delegate, c.language);
        WhisperContext::setParameterObserver({});

        ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
        EXPECT_EQ(delegate.result().task, c.options.task);
        EXPECT_EQ(delegate.windows.size() > 1, c.severalWindows);
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), delegate.windows.size()) << "one engine run per window";
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const auto &window = delegate.windows[i];
            const WhisperContext::EngineParameters expected{c.engineLanguage, c.options.task == SpeechTask::translate,
                                                            c.options.vocabulary, window.end - window.start};
            EXPECT_EQ(seen[i], expected) << "window " << i << ": language "
                                         << qPrintable(seen[i].language.value_or(QStringLiteral("none")))
                                         << ", translate " << seen[i].translate << ", prompt \""
                                         << qPrintable(seen[i].initialPrompt) << "\", " << seen[i].sampleCount
                                         << " samples";
        }
    }
}

TEST_F(SessionRunTest, speakersByChannelNeedTwoChannels)
{
    const QString path = media.filePath(QStringLiteral("mono.wav"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 1 %1 synth 1 sine 300").arg(path)));
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    TranscriptionTask task = taskFor(path);
    task.options.speakers = SpeakerLabeling::byChannel;
    runOnWorker(session, task, delegate);
    ASSERT_TRUE(delegate.lastState().is(State::Kind::error));
    EXPECT_TRUE(delegate.lastState().message().contains(QStringLiteral("two or more channels")))
        << qPrintable(delegate.lastState().message());
    EXPECT_TRUE(delegate.windows.isEmpty()) << "the engine is spared";
    EXPECT_TRUE(temp.entries().isEmpty());

    // A recording without a tick of sound has nobody to tell apart: no speech, as ever.
    const QString empty = media.filePath(QStringLiteral("empty.wav"));
    TestSupport::writeFile(empty, WavWriter::header(16000, 1, 0));
    LocalTranscriptionSession another(context);
    RecordingDelegate silent;
    TranscriptionTask nothing = taskFor(empty);
    nothing.options.speakers = SpeakerLabeling::byChannel;
    runOnWorker(another, nothing, silent);
    ASSERT_TRUE(silent.lastState().is(State::Kind::done));
    EXPECT_TRUE(silent.result().segments.isEmpty());
}

TEST_F(SessionRunTest, aStereoRecordingGetsTheSpeakersOfItsChannels)
{
    // Sound on the left only: whatever the generated model's segments, none
    // can be the right channel's, and a segment over the sound is the left's.
    const QString path = media.filePath(QStringLiteral("left.wav"));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("sox -n -r 16000 -c 2 %1 synth 2 sine 300 sine 300 remix 1 0").arg(path)));
    context = WhisperContext::open(TestSupport::generatedModel(), std::nullopt);
    LocalTranscriptionSession session(context);
    RecordingDelegate delegate;
    TranscriptionTask task = taskFor(path);
    task.options.speakers = SpeakerLabeling::byChannel;
    runOnWorker(session, task, delegate);
    ASSERT_TRUE(delegate.lastState().is(State::Kind::done));
    const QList<Segment> &segments = delegate.result().segments;
    ASSERT_FALSE(segments.isEmpty());
    for (const Segment &segment : segments) {
        const bool overSound =
            segment.endTime > std::max<std::int64_t>(segment.startTime, 0) && segment.startTime < 200;
        EXPECT_EQ(segment.speaker, overSound ? std::optional(QStringLiteral("Speaker 1")) : std::nullopt)
            << segment.startTime << "–" << segment.endTime;
    }
}
