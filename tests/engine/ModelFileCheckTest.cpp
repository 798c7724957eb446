#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/ModelFileCheck.h"
#include "engine/TranscriptionController.h"
#include "engine/WhisperContext.h"
#include "support/TestSupport.h"

namespace {

using Kind = ModelFileCheck::Kind;

// Offsets of the speech model's header fields.
constexpr int audioHeadOffset = 16;
constexpr int weightTypeOffset = 44;

QByteArray withInt(QByteArray bytes, int offset, std::int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

QByteArray withRandomTail(QByteArray bytes, qsizetype from)
{
    QRandomGenerator random(7);
    for (qsizetype i = from; i < bytes.size(); ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

class ModelFileCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        speech = TestSupport::readFile(TestSupport::generatedModel());
        ASSERT_GT(speech.size(), 100000);
        const QString vadFile = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
        if (!vadFile.isEmpty())
            vad = TestSupport::readFile(vadFile);
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir dir;
    QByteArray speech;
    QByteArray vad;
};

} // namespace

TEST_F(ModelFileCheckTest, soundModelsPass)
{
    EXPECT_EQ(ModelFileCheck::problem(TestSupport::generatedModel(), Kind::speech), std::nullopt);
    PARLUNE_REQUIRE_TESTDATA(silero, QStringLiteral("ggml-silero-v5.1.2.bin"));
    EXPECT_EQ(ModelFileCheck::problem(silero, Kind::voiceActivity), std::nullopt);
}

// Each of these ended the process inside whisper.cpp (an assertion, an
// uncaught exception, a division by zero) or hung it.
TEST_F(ModelFileCheckTest, damagedAndSwappedModelsAreRefusedWithAReason)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.bin"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.bin")));
    const struct {
        const char *name;
        QString path;
        Kind kind;
        const char *reason;
    } cases[] = {
        {"cut at 20 bytes", write(QStringLiteral("cut20.bin"), speech.left(20)), Kind::speech, "header"},
        {"cut at 5000 bytes", write(QStringLiteral("cut5000.bin"), speech.left(5000)), Kind::speech, "ends"},
        {"cut in the vocabulary", write(QStringLiteral("cutvocab.bin"), speech.left(speech.size() / 40)), Kind::speech,
         "ends"},
        {"cut in the weights", write(QStringLiteral("cuthalf.bin"), speech.left(speech.size() / 2)), Kind::speech,
         "ends"},
        {"one byte short", write(QStringLiteral("short.bin"), speech.chopped(1)), Kind::speech, "ends"},
        {"an unknown weight type", write(QStringLiteral("type.bin"), withInt(speech, weightTypeOffset, 4)),
         Kind::speech, "weight type"},
        {"a weight type past all", write(QStringLiteral("type2.bin"), withInt(speech, weightTypeOffset, 999)),
         Kind::speech, "weight type"},
        {"zero heads", write(QStringLiteral("heads.bin"), withInt(speech, audioHeadOffset, 0)), Kind::speech,
         "dimensions"},
        {"a random tail", write(QStringLiteral("tail.bin"), withRandomTail(speech, speech.size() / 3)), Kind::speech,
         "weight"},
        {"not a model", write(QStringLiteral("text.bin"), "just some text, long enough to have a header........"),
         Kind::speech, "not a whisper.cpp model"},
        {"empty", write(QStringLiteral("empty.bin"), QByteArray()), Kind::speech, "not a whisper.cpp model"},
        {"the speech model as the voice-activity model", TestSupport::generatedModel(), Kind::voiceActivity,
         "not a voice-activity model"},
        {"a FIFO", dir.filePath(QStringLiteral("fifo.bin")), Kind::speech, "not a regular file"},
        {"a folder", dir.filePath(QStringLiteral("folder.bin")), Kind::voiceActivity, "not a regular file"},
        {"missing", dir.filePath(QStringLiteral("missing.bin")), Kind::speech, "no such file"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> problem = ModelFileCheck::problem(c.path, c.kind);
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_TRUE(problem->contains(QLatin1String(c.reason))) << c.name << ": " << qPrintable(*problem);
    }

    if (!vad.isEmpty()) {
        const QString silero = write(QStringLiteral("silero.bin"), vad);
        EXPECT_TRUE(ModelFileCheck::problem(silero, Kind::speech)->contains(QLatin1String("voice-activity model")));
        const QString cutSilero = write(QStringLiteral("silero-cut.bin"), vad.left(vad.size() - 100));
        EXPECT_TRUE(ModelFileCheck::problem(cutSilero, Kind::voiceActivity)->contains(QLatin1String("ends")));
        const QString noisySilero = write(QStringLiteral("silero-noise.bin"), withRandomTail(vad, 200));
        EXPECT_TRUE(ModelFileCheck::problem(noisySilero, Kind::voiceActivity).has_value());
    }
}

TEST_F(ModelFileCheckTest, aModelWithoutWeightsIsRefusedUnlessTestsAskForIt)
{
    PARLUNE_REQUIRE_TESTDATA(empty, QStringLiteral("ggml-tiny-empty.bin"));
    qputenv("PARLUNE_ACCEPT_EMPTY_MODEL", "0");
    const std::optional<QString> problem = ModelFileCheck::problem(empty, Kind::speech);
    qputenv("PARLUNE_ACCEPT_EMPTY_MODEL", "1");
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, QStringLiteral("it holds no weights"));
    EXPECT_EQ(ModelFileCheck::problem(empty, Kind::speech), std::nullopt);
}

// The engine reads its models through the check: a bad file is an error the
// caller sees, with the voice-activity model's own message.
TEST_F(ModelFileCheckTest, theEngineStartReportsWhichModelIsBad)
{
    PARLUNE_REQUIRE_TESTDATA(silero, QStringLiteral("ggml-silero-v5.1.2.bin"));
    TestSupport::LogCapture log;
    testing::internal::CaptureStdout();
    const QString cut = write(QStringLiteral("ggml-base-q5_1.bin"), speech.left(5000));
    try {
        TranscriptionController controller(ModelResources{cut, silero});
        ADD_FAILURE() << "a cut speech model was accepted";
    } catch (const TranscriptionControllerError &error) {
        EXPECT_EQ(error.kind, TranscriptionControllerError::Kind::couldNotInitializeWhisperContext);
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("ggml-base-q5_1.bin: the file ends")))
            << qPrintable(error.localizedDescription());
    }
    for (const QString &badVad : {TestSupport::generatedModel(), write(QStringLiteral("vad.bin"), vad.left(300))}) {
        try {
            TranscriptionController controller(ModelResources{TestSupport::generatedModel(), badVad});
            ADD_FAILURE() << "a bad voice-activity model was accepted";
        } catch (const TranscriptionControllerError &error) {
            EXPECT_EQ(error.kind, TranscriptionControllerError::Kind::couldNotLoadVoiceActivityModel);
            EXPECT_TRUE(error.localizedDescription().startsWith(
                QStringLiteral("The voice-activity model could not be loaded (%1: ").arg(QFileInfo(badVad).fileName())))
                << qPrintable(error.localizedDescription());
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(dir.path().toStdString()), std::string::npos) << "no path on standard output: " << out;
    for (const auto &line : log.lines())
        EXPECT_FALSE(line.text.contains(dir.path())) << "no path in the log: " << qPrintable(line.text);
}

// Each dimension past what the engine computes is refused for that reason; at
// the bound the header passes, and the weights (the small model's) are what no
// longer fit where the dimension shapes them. Runs of models at and past the bounds: ParluneCliTest.
TEST_F(ModelFileCheckTest, everyDimensionIsBoundedByWhatTheEngineCanCompute)
{
    // Offsets of n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
    // n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels.
    const struct {
        const char *field;
        QList<int> offsets;
        std::int32_t bound;
    } cases[] = {
        {"vocabulary", {4}, 65536}, {"audio context", {8}, 3000}, {"state", {12, 28}, 2048},
        {"audio heads", {16}, 64},  {"audio layers", {20}, 48},   {"text context", {24}, 2048},
        {"text heads", {32}, 64},   {"text layers", {36}, 48},    {"mels", {40}, 256},
    };
    const QString bounds = QStringLiteral("its dimensions are not those of a speech model the engine can compute");
    for (const auto &c : cases) {
        for (const std::int32_t value : {c.bound, c.bound + 1, std::int32_t(1 << 16), std::int32_t(1 << 20)}) {
            SCOPED_TRACE(::testing::Message() << c.field << " = " << value);
            QByteArray model = speech;
            for (const int offset : c.offsets)
                model = withInt(model, offset, value);
            // Heads must divide the state: the state's bound is tried with heads that do.
            if (QByteArray(c.field) == "state")
                model = withInt(withInt(model, audioHeadOffset, 1), 32, 1);
            const std::optional<QString> problem =
                ModelFileCheck::problem(write(QStringLiteral("bounded.bin"), model), Kind::speech);
            // Heads shape no weight: at their bound the small model passes whole.
            if (value <= c.bound)
                EXPECT_NE(problem, bounds);
            else
                EXPECT_EQ(problem, bounds);
        }
    }
}

namespace {

// This process's address space now, in bytes.
std::int64_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

} // namespace

TEST_F(ModelFileCheckTest, aModelNeedingMoreMemoryThanTheProcessMayTakeIsRefused)
{
    if (TestSupport::sanitizerSlowdown() != 1)
        GTEST_SKIP() << "a sanitizer's reserved shadow memory leaves no room for a limit on the address space";
    // The largest model the bounds let through: its caches alone take 7.6 GB.
    QByteArray large = speech;
    for (const auto &[offset, value] :
         {std::pair{8, 3000}, {12, 2048}, {16, 32}, {20, 48}, {24, 2048}, {28, 2048}, {32, 32}, {36, 48}})
        large = withInt(large, offset, value);
    const QString largeFile = write(QStringLiteral("large.bin"), large);
    const QString smallFile = write(QStringLiteral("small.bin"), speech);
    const std::int64_t limit = addressSpaceInUse() + (std::int64_t(512) << 20);
    ASSERT_GT(limit, std::int64_t(512) << 20);

    // The limit goes on a child, which answers by its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit addressSpace{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_AS, &addressSpace) != 0)
            ::_exit(10);
        const std::optional<QString> largeProblem = ModelFileCheck::problem(largeFile, Kind::speech);
        if (largeProblem != QStringLiteral("it needs more memory than this computer has"))
            ::_exit(11);
        ::_exit(ModelFileCheck::problem(smallFile, Kind::speech) ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 11) << "the large model passed under a limit of " << (limit >> 20) << " MB";
    EXPECT_NE(WEXITSTATUS(status), 12) << "the small model was refused under the limit";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
