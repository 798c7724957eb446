/*
 * Checks that a recording written piece by piece decodes to the samples that went in, also when it
 * ends badly. The tests feed tones to a recorder, decode the file and compare both the length and
 * the largest sample difference. The bad endings, a kill and a failing write, take place in a
 * forked child whose exit status tells the test how far it came.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "media/FlacRecorder.h"
#include "support/TestSupport.h"

namespace {

std::vector<float> tone(std::int64_t count, double frequency = 440)
{
    std::vector<float> samples(static_cast<size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        samples[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / 16000));
    return samples;
}

// The largest difference between two runs of samples, over the shorter one.
float largestDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    // Starts at 0, which is also the result when either run is empty, so the callers check the
    // lengths on their own.
    float largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// In a child, which the recorder's end (or none) leaves as a test needs.
enum class ChildEnd {
    killed, // SIGKILL after the samples were appended
    fileSizeLimit, // every write past 4 KB fails, as on a full disk
};

// Gives 3 when the recorder could not be created, 4 when an append failed because the file grew
// too large, 5 for another failed append, 0 when it ran to its end, and 128 plus the signal number
// after a kill, so 137 for SIGKILL.
int recordInChild(const QString &path, const std::vector<float> &samples, ChildEnd end)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Set in the child so the test process keeps its own limits, and before create() so that
        // the limit holds from the first write.
        if (end == ChildEnd::fileSizeLimit)
            TestSupport::limitFileSize();
        QString error;
        auto recorder = FlacRecorder::create(path, &error);
        if (!recorder)
            ::_exit(3);
        // In pieces of 100 ms, as the capture hands them over.
        for (size_t at = 0; at < samples.size(); at += 1600) {
            const auto count = std::min<size_t>(1600, samples.size() - at);
            if (!recorder->append(std::span(samples).subspan(at, count), &error)) {
                recorder->finish(&error);
                ::_exit(error.contains(QLatin1String("File too large")) ? 4 : 5);
            }
        }
        // SIGKILL can't be caught, so neither finish() nor a destructor runs and the file stays as
        // the appends left it.
        if (end == ChildEnd::killed)
            ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

TEST(FlacRecorderTest, holdsWhatWasAppendedInPieces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.flac"));
    // 48123 samples are no multiple of the pieces of 777: 61 full ones leave a last piece of 726.
    const std::vector<float> samples = tone(16000 * 3 + 123);
    QString error;
    auto recorder = FlacRecorder::create(path, &error);
    ASSERT_TRUE(recorder) << error.toStdString();
    for (size_t at = 0; at < samples.size(); at += 777)
        ASSERT_TRUE(
            recorder->append(std::span(samples).subspan(at, std::min<size_t>(777, samples.size() - at)), &error));
    EXPECT_EQ(recorder->sampleCount(), std::int64_t(samples.size()));
    ASSERT_TRUE(recorder->finish(&error)) << error.toStdString();

    const std::vector<float> decoded = TestSupport::decodeToSamples(path);
    ASSERT_EQ(decoded.size(), samples.size());
    // 16 bits: one step of 1/32767, and rounding both ways.
    EXPECT_LE(largestDifference(decoded, samples), 2.0f / 32767);
}

TEST(FlacRecorderTest, neverWritesOverAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.flac"));
    TestSupport::writeFile(path, "earlier");
    QString error;
    EXPECT_FALSE(FlacRecorder::create(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("earlier"));
}

TEST(FlacRecorderTest, aKilledRecordingReadsUpToItsLastPiece)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.flac"));
    const std::vector<float> samples = tone(16000 * 2);
    // This status also shows that no append failed, since that would have ended the child with a
    // plain exit code.
    ASSERT_EQ(recordInChild(path, samples, ChildEnd::killed), 128 + SIGKILL);
    const std::vector<float> decoded = TestSupport::decodeToSamples(path);
    // The encoder holds back less than a frame (4608 samples) until the end.
    EXPECT_GE(decoded.size(), samples.size() - 4608);
    EXPECT_LE(decoded.size(), samples.size());
    EXPECT_LE(largestDifference(decoded, samples), 2.0f / 32767);
}

TEST(FlacRecorderTest, aFullDiskStopsItAndWhatWasWrittenStaysReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.flac"));
    const std::vector<float> samples = tone(16000 * 10, 1234);
    // The recorder names the system's reason.
    ASSERT_EQ(recordInChild(path, samples, ChildEnd::fileSizeLimit), 4);
    EXPECT_LE(QFile(path).size(), 4096);
    const std::vector<float> decoded = TestSupport::decodeToSamples(path);
    EXPECT_LT(decoded.size(), samples.size());
    EXPECT_LE(largestDifference(decoded, samples), 2.0f / 32767);
}
