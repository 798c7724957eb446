#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "MediaFixtures.h"
#include "media/AudioConversion.h"
#include "media/MappedFile.h"
#include "media/MediaInfo.h"
#include "media/WavFile.h"
#include "model/NativePath.h"
#include "model/TemporaryFolder.h"
#include "support/TestSupport.h"

using namespace MediaFixtures;
using Kind = AudioConversionError::Kind;

namespace {

struct Converted {
    ConvertedAudio audio;
    std::vector<float> samples;
};

// Checks everything every converted file must satisfy and gives its samples.
Converted checkedConversion(const QString &path, const PrivateTemp &temp)
{
    const ConvertedAudio audio = convertAudioFile(path, QFileInfo(path).suffix());
    const QFileInfo output(audio.wavURL);
    EXPECT_TRUE(output.isAbsolute());
    EXPECT_EQ(output.absolutePath(), TemporaryFolder::path()) << "in the process's own folder";
    EXPECT_TRUE(TemporaryFolder::path().startsWith(temp.path() + u'/'));
    // Nothing but the result stays behind: no intermediate file, no second output.
    EXPECT_EQ(temp.entries(), QStringList{QDir(temp.path()).relativeFilePath(audio.wavURL)});

    MappedFile file(audio.wavURL);
    EXPECT_TRUE(file.isValid()) << qPrintable(file.errorString());
    const auto header = readHeader(file.bytes());
    EXPECT_TRUE(header);
    if (header) {
        EXPECT_EQ(header->riff, "RIFF");
        EXPECT_EQ(header->riffSize, quint32(file.bytes().size() - 8));
        EXPECT_EQ(header->wave, "WAVE");
        EXPECT_EQ(header->fmt, "fmt ");
        EXPECT_EQ(header->fmtSize, 16u);
        EXPECT_EQ(header->format, 1);
        EXPECT_EQ(header->channels, 1);
        EXPECT_EQ(header->sampleRate, 16000u);
        EXPECT_EQ(header->byteRate, 32000u);
        EXPECT_EQ(header->blockAlign, 2);
        EXPECT_EQ(header->bits, 16);
        EXPECT_EQ(header->data, "data");
        EXPECT_EQ(header->dataSize, quint32(file.bytes().size() - 44));
    }
    EXPECT_EQ(audio.sampleCount, (file.bytes().size() - 44) / 2);
    return {audio, readSamples(file.bytes())};
}

class AudioConversionTest : public ::testing::Test {
protected:
    QString fixture(const QString &name) const { return QDir(m_fixtures.path()).filePath(name); }

    // Expects the conversion to fail with that kind, leaving nothing behind.
    void expectFailure(const QString &path, Kind kind, const QString &messageStart)
    {
        try {
            const ConvertedAudio audio = convertAudioFile(path, QFileInfo(path).suffix());
            ADD_FAILURE() << "converted " << qPrintable(path) << " to " << audio.sampleCount << " samples";
        } catch (const AudioConversionError &error) {
            EXPECT_EQ(error.kind(), kind) << qPrintable(error.localizedDescription());
            EXPECT_TRUE(error.localizedDescription().startsWith(messageStart))
                << qPrintable(error.localizedDescription());
        }
        EXPECT_EQ(m_temp.entries(), QStringList());
    }

    QTemporaryDir m_fixtures;
    PrivateTemp m_temp; // after the fixtures: they live in the real temporary folder
};

class ToneConversionTest : public AudioConversionTest, public ::testing::WithParamInterface<Sample> {};

TEST_P(ToneConversionTest, givesSixteenKilohertzMonoWithLengthAndPitchKept)
{
    const Sample &sample = GetParam();
    const QString path = fixture(sample.fileName);
    ASSERT_TRUE(make(sample, path, 2.0));

    const Converted result = checkedConversion(path, m_temp);
    const qint64 tolerance = qint64(sample.toleranceSamples) * 16000 / sample.inputRate + 2;
    EXPECT_NEAR(double(result.audio.sampleCount), 32000.0, double(tolerance));
    EXPECT_NEAR(toneFrequency(result.samples, 16000), 440.0, 4.0);
    // The tone is at half scale: the level survives downmixing, within what
    // normalising a many-channel mix costs.
    EXPECT_GT(rms(result.samples), 0.05);
    // A whole file is read whole: framing and priming are no shortfall.
    EXPECT_FALSE(result.audio.shortfall.has_value())
        << result.audio.shortfall->readSeconds << " of " << result.audio.shortfall->totalSeconds;

    EXPECT_TRUE(removeConvertedAudio(result.audio.wavURL));
    EXPECT_FALSE(removeConvertedAudio(result.audio.wavURL));
    EXPECT_EQ(m_temp.entries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Formats, ToneConversionTest, ::testing::ValuesIn(toneSamples()), [](const auto &info) {
    QString name = info.param.fileName;
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
});

TEST_F(AudioConversionTest, surroundChannelsSurviveTheDownmix)
{
    // Sound in only one channel of a 5.1 file (FL FR FC LFE BL BR).
    const auto path = [this](const char *channel) {
        return fixture(QStringLiteral("only-%1.wav").arg(QLatin1String(channel)));
    };
    QStringList commands;
    for (const char *channel : {"c3", "c5"}) {
        commands << QStringLiteral(
                        "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=110:r=48000:d=1 -af pan=5.1|%1=4*c0 %2")
                        .arg(QLatin1String(channel), path(channel));
    }
    ASSERT_TRUE(runTogether(commands));
    for (const char *channel : {"c3", "c5"}) {
        const Converted result = checkedConversion(path(channel), m_temp);
        EXPECT_GT(rms(result.samples), 0.02) << channel;
        removeConvertedAudio(result.audio.wavURL);
    }
}

TEST_F(AudioConversionTest, aFileCutShortKeepsWhatItHoldsAndSaysHowMuchThatIs)
{
    const QString tone = QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=44100:d=20 ");
    // An M4A or MP4 keeps its index at the start only when made for streaming;
    // without the index nothing can be read at all.
    const struct {
        const char *name;
        QString options;
        double kept; // the part of the file left
        std::optional<double> total; // the length the file still announces, when it does
    } cases[] = {
        {"cut30.mp3", {}, 0.3, 20.0},
        {"cut90.mp3", {}, 0.9, 20.0},
        {"cut.m4a", QStringLiteral("-movflags +faststart "), 0.5, 20.0},
        {"cut.mp4",
         QStringLiteral("-f lavfi -i testsrc=size=160x120:rate=25:d=20 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p -movflags +faststart "),
         0.5, 20.0},
        // A WAV header states its data's size, which FFmpeg measures against
        // what the file holds: the header's is the length to reach.
        {"cut.wav", {}, 0.5, 20.0},
        {"cut3.wav", {}, 0.03, 20.0},
        // Raw AAC states no length that outlives the cut: nothing tells what is missing.
        {"cut.aac", {}, 0.5, std::nullopt},
    };
    QStringList commands;
    for (const auto &c : cases)
        commands << tone + c.options + QStringLiteral("-af volume=4 ") + fixture(QLatin1String(c.name));
    ASSERT_TRUE(runTogether(commands));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixture(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.resize(qint64(double(file.size()) * c.kept)));
        const Converted result = checkedConversion(path, m_temp);
        const double seconds = double(result.audio.sampleCount) / 16000;
        // Headers and the picture's share make the fraction of bytes only near the fraction of sound.
        EXPECT_NEAR(seconds, 20 * c.kept, 20 * 0.15);
        EXPECT_NEAR(toneFrequency(result.samples, 16000), 440.0, 4.0);
        if (c.total) {
            ASSERT_TRUE(result.audio.shortfall.has_value());
            EXPECT_NEAR(result.audio.shortfall->readSeconds, seconds, 0.01);
            EXPECT_NEAR(result.audio.shortfall->totalSeconds, *c.total, 0.1);
        } else {
            EXPECT_FALSE(result.audio.shortfall.has_value());
        }
        removeConvertedAudio(result.audio.wavURL);
    }
}

TEST_F(AudioConversionTest, aFileCutWhileItIsConvertedSaysHowMuchWasRead)
{
    // Long enough that the conversion is still reading when the file is cut:
    // it is cut as soon as the conversion's first file appears.
    const struct {
        const char *name;
        const char *pieceOptions;
        int copies;
    } cases[] = {{"long.mp3", "f=440:r=48000:d=11.97 -c:a libmp3lame -b:a 64k -write_xing 0", 100},
                 {"long.ogg", "f=440:r=44100:d=10 -c:a libvorbis", 120}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixture(QLatin1String(c.name));
        ASSERT_TRUE(makeRepeatedTone(path, QLatin1String(c.pieceOptions), c.copies));
        const qint64 size = QFileInfo(path).size();
        QFileSystemWatcher watcher({TemporaryFolder::path()});
        QSignalSpy appeared(&watcher, &QFileSystemWatcher::directoryChanged);
        std::future<ConvertedAudio> conversion =
            std::async(std::launch::async, [path] { return convertAudioFile(path, QFileInfo(path).suffix()); });
        ASSERT_TRUE(appeared.wait(30000));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size * 3 / 10), 0);
        const ConvertedAudio audio = conversion.get();
        ASSERT_TRUE(audio.shortfall.has_value()) << "the cut came too late: " << audio.sampleCount << " samples";
        EXPECT_NEAR(audio.shortfall->readSeconds, double(audio.sampleCount) / 16000, 0.01);
        EXPECT_NEAR(audio.shortfall->readSeconds, 360, 40);
        EXPECT_NEAR(audio.shortfall->totalSeconds, 1200, 1);
        removeConvertedAudio(audio.wavURL);
        EXPECT_TRUE(m_temp.entries().isEmpty());
    }
}

TEST_F(AudioConversionTest, audioThatStartsAfterThePictureKeepsItsPlaceOnTheTimeline)
{
    // Audio that starts 2 s into the video, with a tone 3 s into the audio:
    // at 5 s on the video's clock.
    const QString path = fixture(QStringLiteral("late.mp4"));
    ASSERT_TRUE(
        run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:d=10 -itsoffset 2 "
                           "-f lavfi -i sine=f=440:r=48000:d=8,volume=enable='lt(t,3)':volume=0 -c:v libx264 "
                           "-preset ultrafast -pix_fmt yuv420p -c:a aac %1")
                .arg(path)));
    const Converted result = checkedConversion(path, m_temp);
    EXPECT_FALSE(result.audio.shortfall.has_value());
    const auto onset =
        std::find_if(result.samples.begin(), result.samples.end(), [](float s) { return std::abs(s) > 0.05f; });
    ASSERT_NE(onset, result.samples.end());
    EXPECT_NEAR(double(onset - result.samples.begin()) / 16000, 5.0, 0.03);
    EXPECT_NEAR(double(result.audio.sampleCount) / 16000, 10.0, 0.1);
    EXPECT_NEAR(*mediaDuration(path).seconds, 10.0, 0.1) << "the length on the same timeline";
    removeConvertedAudio(result.audio.wavURL);

    // Encoder priming before the start is no late start: an M4A's tone begins at once.
    const QString m4a = fixture(QStringLiteral("early.m4a"));
    ASSERT_TRUE(
        run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=48000:d=2 -c:a aac %1").arg(m4a)));
    const Converted primed = checkedConversion(m4a, m_temp);
    const auto first =
        std::find_if(primed.samples.begin(), primed.samples.end(), [](float s) { return std::abs(s) > 0.02f; });
    EXPECT_LT(first - primed.samples.begin(), 160);
    removeConvertedAudio(primed.audio.wavURL);
}

TEST_F(AudioConversionTest, theTrackMarkedDefaultIsTheOneTranscribed)
{
    // A 440 Hz track of 2 s first, then a 880 Hz one of 3 s marked default.
    const QString path = fixture(QStringLiteral("two-tracks.mp4"));
    ASSERT_TRUE(run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=48000:d=2 -f lavfi "
                                   "-i sine=f=880:r=48000:d=3 -map 0 -map 1 -c:a aac -disposition:a:0 0 "
                                   "-disposition:a:1 default %1")
                        .arg(path)));
    TestSupport::LogCapture log;
    const Converted result = checkedConversion(path, m_temp);
    EXPECT_NEAR(toneFrequency(result.samples, 16000), 880.0, 8.0);
    EXPECT_NEAR(double(result.audio.sampleCount) / 16000, 3.0, 0.1);
    EXPECT_NEAR(*mediaDuration(path).seconds, 3.0, 0.1) << "the same track is measured";
    EXPECT_TRUE(log.contains(QStringLiteral("whisper"), QtInfoMsg, QStringLiteral("Transcribing audio track 2 of 2")))
        << qPrintable(log.dump());
    removeConvertedAudio(result.audio.wavURL);
}

TEST_F(AudioConversionTest, anAudioTrackWithoutSamplesGivesAnEmptyFile)
{
    const QString path = fixture(QStringLiteral("silence.wav"));
    TestSupport::writeFile(path, WavWriter::header(16000, 1, 0));
    const ConvertedAudio audio = convertAudioFile(path, QStringLiteral("wav"));
    EXPECT_EQ(audio.sampleCount, 0);
    EXPECT_EQ(TestSupport::readFile(audio.wavURL).size(), kWavHeaderSize);
    EXPECT_EQ(mediaDuration(path).seconds, 0.0);
    removeConvertedAudio(audio.wavURL);
    EXPECT_TRUE(m_temp.entries().isEmpty());
}

TEST_F(AudioConversionTest, brokenInputsFailWithAReadableMessage)
{
    TestSupport::writeFile(fixture(QStringLiteral("empty.wav")), {});
    TestSupport::writeFile(fixture(QStringLiteral("notes.mp3")), "Shopping list\nmilk\nbread\n");
    TestSupport::writeFile(fixture(QStringLiteral("noise.ogg")), QByteArray(8192, '\x5a'));
    ASSERT_TRUE(QDir(m_fixtures.path()).mkdir(QStringLiteral("folder.wav")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fixture(QStringLiteral("pipe.wav"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fixture(QStringLiteral("pipe.ogg"))).constData(), 0600), 0);
    TestSupport::writeFile(fixture(QStringLiteral("gone.mp3")), "soon gone");
    QFile::remove(fixture(QStringLiteral("gone.mp3")));
    // Without "faststart" the index comes last: cutting the file loses it.
    ASSERT_TRUE(runTogether({QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=2 -c:a aac %1")
                                 .arg(fixture(QStringLiteral("cut.mp4"))),
                             QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:d=1 "
                                            "-c:v libx264 -preset ultrafast %1")
                                 .arg(fixture(QStringLiteral("mute.mp4")))}));
    QFile cut(fixture(QStringLiteral("cut.mp4")));
    ASSERT_TRUE(cut.resize(cut.size() * 3 / 4));

    const QString unreadable = QStringLiteral("The file could not be read: ");
    const QString unknown = QStringLiteral("The file is damaged or not in a supported audio or video format.");
    const struct {
        const char *name;
        Kind kind;
        QString message;
    } cases[] = {
        {"empty.wav", Kind::unknownFormat, unknown},
        {"notes.mp3", Kind::unknownFormat, unknown},
        {"noise.ogg", Kind::unknownFormat, unknown},
        {"cut.mp4", Kind::unknownFormat, unknown},
        {"mute.mp4", Kind::noAudioTrack, QStringLiteral("The file has no audio track.")},
        {"gone.mp3", Kind::unreadableFile, unreadable + QStringLiteral("No such file or directory")},
        {"folder.wav", Kind::unreadableFile, unreadable + QStringLiteral("Is a directory")},
        // Opening a named pipe would wait for a writer forever.
        {"pipe.wav", Kind::unreadableFile, unreadable + QStringLiteral("Not a regular file")},
        {"pipe.ogg", Kind::unreadableFile, unreadable + QStringLiteral("Not a regular file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure(fixture(QLatin1String(c.name)), c.kind, c.message);
    }
}

TEST_F(AudioConversionTest, namesAreNeverReadAsFFmpegUrlsOrOptions)
{
    const struct {
        const char *sample;
        const char *name;
    } cases[] = {
        {"s16-7k.wav", "concat:a.wav|b.wav"},
        {"tone.mp3", "pipe:0 %41 -i ?.mp3"},
        {"tone.ogg", "ünïcødé\nline.ogg"},
        {"X.OGG", "subfile,,start,0,end,0,,:x.OGG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Sample sample = *std::find_if(toneSamples().begin(), toneSamples().end(),
                                            [&](const Sample &s) { return s.fileName == QLatin1String(c.sample); });
        const QString made = fixture(sample.fileName);
        ASSERT_TRUE(make(sample, made, 2.0));
        const QString path = fixture(QString::fromUtf8(c.name));
        ASSERT_TRUE(QFile::rename(made, path));
        // Relative, where FFmpeg would take a "scheme:" prefix for a protocol.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_fixtures.path());
        const Converted result = checkedConversion(QString::fromUtf8(c.name), m_temp);
        QDir::setCurrent(previous);
        EXPECT_NEAR(double(result.audio.sampleCount), 32000.0, 500.0);
        removeConvertedAudio(result.audio.wavURL);
    }
}

TEST_F(AudioConversionTest, namesThatAreNotUtf8AreReadByTheirBytes)
{
    const Sample sample = *std::find_if(toneSamples().begin(), toneSamples().end(),
                                        [](const Sample &s) { return s.fileName == QLatin1String("tone.ogg"); });
    const QString made = fixture(sample.fileName);
    ASSERT_TRUE(make(sample, made, 2.0));
    const QByteArray path = QFile::encodeName(m_fixtures.path()) + "/caf\xe9 \xff.ogg";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), path.constData()), 0);
    EXPECT_NEAR(*mediaDuration(path).seconds, 2.0, 0.05);
    for (const ConvertedAudio &audio : {convertAudioFile(path, QStringLiteral("ogg")),
                                        convertAudioFile(NativePath::toUrl(path), QStringLiteral("ogg"))}) {
        EXPECT_NEAR(double(audio.sampleCount), 32000.0, 500.0);
        removeConvertedAudio(audio.wavURL);
    }
    EXPECT_EQ(m_temp.entries(), QStringList());
    ::unlink(path.constData());
}

TEST_F(AudioConversionTest, unreadableFileFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file whatever its permissions "
                        "(a folder in the file's place covers unreadability instead)";
    const QString path = fixture(QStringLiteral("locked.wav"));
    ASSERT_TRUE(make(toneSamples().front(), path, 2.0));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    expectFailure(path, Kind::unreadableFile, QStringLiteral("The file could not be read: "));
}

TEST_F(AudioConversionTest, outputThatCannotBeWrittenFails)
{
    const QString path = fixture(QStringLiteral("tone.wav"));
    ASSERT_TRUE(make(toneSamples().front(), path, 2.0));
    const QString missing = QDir(m_temp.path()).filePath(QStringLiteral("missing"));
    qputenv("TMPDIR", QFile::encodeName(missing));
    // The folder is named: it is the user's to mend (TMPDIR).
    expectFailure(path, Kind::writeFailed,
                  QStringLiteral("The converted audio could not be written: no private folder can be made in the "
                                 "temporary folder %1")
                      .arg(missing));
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

TEST_F(AudioConversionTest, conversionsRunSideBySide)
{
    std::vector<QString> paths;
    for (const char *name : {"tone.mp3", "tone.m4a", "tone.ogg", "X.OGG", "s24-44k.wav", "opus.ogg"}) {
        const Sample sample = *std::find_if(toneSamples().begin(), toneSamples().end(),
                                            [&](const Sample &s) { return s.fileName == QLatin1String(name); });
        paths.push_back(fixture(sample.fileName));
        ASSERT_TRUE(make(sample, paths.back(), 2.0));
    }
    std::vector<std::future<ConvertedAudio>> runs;
    for (int round = 0; round < 2; ++round) {
        for (const QString &path : paths)
            runs.push_back(
                std::async(std::launch::async, [path] { return convertAudioFile(path, QFileInfo(path).suffix()); }));
    }
    QStringList outputs;
    for (auto &run : runs) {
        const ConvertedAudio audio = run.get();
        EXPECT_NEAR(double(audio.sampleCount), 32000.0, 1200.0) << qPrintable(audio.wavURL);
        outputs.append(QDir(m_temp.path()).relativeFilePath(audio.wavURL));
    }
    outputs.sort();
    QStringList left = m_temp.entries();
    left.sort();
    EXPECT_EQ(left, outputs);
    for (const QString &name : outputs)
        removeConvertedAudio(QDir(m_temp.path()).filePath(name));
}

} // namespace

TEST(AudioConversionCancelTest, aStoppedConversionEndsSoonAndRemovesItsPartialFile)
{
    QTemporaryDir media;
    PrivateTemp temp;
    // Long enough that the conversion is still writing when it is stopped.
    const QString path = media.filePath(QStringLiteral("long.mp3"));
    ASSERT_TRUE(
        makeRepeatedTone(path, QStringLiteral("f=300:r=48000:d=11.97 -c:a libmp3lame -b:a 32k -write_xing 0"), 150));

    std::stop_source stop;
    std::future<void> conversion =
        std::async(std::launch::async, [&] { convertAudioFile(path, QStringLiteral("mp3"), stop.get_token()); });
    // Stopped once its output has started to grow.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            const QStringList left = temp.entries();
            return left.size() == 1 && QFileInfo(temp.path() + u'/' + left.first()).size() > 1'000'000;
        },
        std::chrono::seconds(60)));
    const auto stopping = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(conversion.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2));
    try {
        conversion.get();
        ADD_FAILURE() << "the conversion ran to its end";
    } catch (const AudioConversionError &error) {
        EXPECT_EQ(error.kind(), AudioConversionError::Kind::canceled);
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
}
