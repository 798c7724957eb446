/*
 * Checks the measured length of media files, the error texts for files without usable audio, and
 * the reading of file sizes with its log messages. One parameterized test runs over every tone
 * sample and allows each its own tolerance; the other tests make their special files themselves,
 * from a headerless MP3 to a cut-off movie file and a named pipe.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "MediaFixtures.h"
#include "media/MediaInfo.h"
#include "model/Log.h"
#include "support/TestSupport.h"

using namespace MediaFixtures;

namespace {

class DurationTest : public ::testing::TestWithParam<Sample> {};

TEST_P(DurationTest, measuresTheAudioTrack)
{
    const Sample &sample = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(sample.fileName);
    ASSERT_TRUE(make(sample, path, 2.0));
    const MediaDuration duration = mediaDuration(path);
    ASSERT_TRUE(duration.isValid()) << qPrintable(duration.error);
    EXPECT_TRUE(duration.error.isEmpty());
    // The tolerance is turned into seconds at the input rate: for tone.mp3, 1154 / 44100 is about
    // 0.026 seconds.
    EXPECT_NEAR(*duration.seconds, 2.0, double(sample.toleranceSamples + 2) / sample.inputRate);
}

// GoogleTest wants unique names of letters, digits and underscores, so "tone.mp3" becomes
// "tone_mp3". File names that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Formats, DurationTest, ::testing::ValuesIn(toneSamples()), [](const auto &info) {
    QString name = info.param.fileName;
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
});

TEST(MediaInfoTest, lengthWithoutAHeaderIsCounted)
{
    // Variable bit rate MP3 with no length header, quiet at first: a guess
    // from the first frame's bit rate would give 12 seconds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.mp3"));
    // The backslash keeps the comma inside lt(t,1) from ending the filter. That expression mutes
    // the first second, and -write_xing 0 leaves out the length header.
    ASSERT_TRUE(run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=r=44100:d=7.3:a=0.5 "
                                   "-af volume=enable=lt(t\\,1):volume=0 -c:a libmp3lame -q:a 2 -write_xing 0 %1")
                        .arg(path)));
    const MediaDuration duration = mediaDuration(path);
    ASSERT_TRUE(duration.isValid()) << qPrintable(duration.error);
    // No header names the encoder delay either: every frame counts.
    EXPECT_NEAR(*duration.seconds, 7.3, 2 * 1152 / 44100.0);
}

TEST(MediaInfoTest, filesWithoutUsableAudioGiveAnError)
{
    QTemporaryDir dir;
    const auto file = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    ASSERT_TRUE(runTogether(
        {QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:d=1 "
                        "-c:v libx264 -preset ultrafast %1")
             .arg(file("mute.mp4")),
         QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=2 -c:a aac %1").arg(file("cut.mp4"))}));
    QFile cut(file("cut.mp4"));
    ASSERT_TRUE(cut.resize(cut.size() * 3 / 4)); // the index, written last, is gone
    TestSupport::writeFile(file("notes.m4a"), "1. call back\n2. write up the minutes\n");
    TestSupport::writeFile(file("empty.wav"), {});
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.mp3")).constData(), 0600), 0);

    const struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"mute.mp4", "The file has no audio track."},
        {"cut.mp4", "The file is damaged or not in a supported audio or video format."},
        {"notes.m4a", "The file is damaged or not in a supported audio or video format."},
        {"empty.wav", "The file is damaged or not in a supported audio or video format."},
        {"missing.wav", "The file could not be read: No such file or directory"},
        {"pipe.mp3", "The file could not be read: Not a regular file"},
    };
    for (const auto &c : cases) {
        const MediaDuration duration = mediaDuration(file(c.name));
        // The streamed seconds are read only when the expectation fails, which is when the
        // duration is valid.
        EXPECT_FALSE(duration.isValid()) << c.name << " " << *duration.seconds;
        EXPECT_EQ(duration.error, QLatin1String(c.message)) << c.name;
    }
}

TEST(MediaInfoTest, readFileSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    TestSupport::writeFile(path, QByteArray(12345, 'a'));
    Log::setPrivateValuesShown(false);
    // Capturing starts before the first read, so the successful case can be shown to log nothing.
    TestSupport::LogCapture log;
    EXPECT_EQ(readFileSize(path), 12345);
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.dump());

    const QString missing = dir.filePath(QStringLiteral("missing.wav"));
    EXPECT_EQ(readFileSize(missing), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg,
                             QStringLiteral("Could not read file size of <private>: <private>")))
        << qPrintable(log.dump());

    // A folder exists but has no size to report. The result is 0 as for the missing file, so only
    // the log message tells the two cases apart.
    EXPECT_EQ(readFileSize(dir.path()), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("No size attribute for <private>")))
        << qPrintable(log.dump());
}

} // namespace
