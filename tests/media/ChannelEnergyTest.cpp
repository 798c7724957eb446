/*
 * Builds recordings with known voices on known channels and checks that the energy measured during
 * conversion leads to the right speaker labels. speech() makes single clips with a place in time,
 * ffmpeg mixes them into one file, measure() converts it, and expectLabels() turns clip times into
 * segments and compares their speakers. Times are counted in ticks of 10 ms, or 160 converted
 * samples. measure() leaves further results in fixture fields, so a test reads them before calling
 * it again.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "media/AudioConversion.h"
#include "model/SpeakerLabels.h"
#include "support/TestSupport.h"

namespace {

// A clip of speech and where it lies on the recording, in ticks.
struct Clip {
    QString path;
    std::int64_t start = 0;
    std::int64_t ticks = 0;
    std::int64_t end() const { return start + ticks; }
    // The clip's place for ffmpeg's adelay, in milliseconds.
    QString delay() const { return QString::number(start * 10); }
};

class ChannelEnergyTest : public testing::Test {
protected:
    // espeak-ng's speech (a voice, words joined by "_"), measured by converting it.
    Clip speech(const QString &name, const QString &voice, const QString &words, double startSeconds)
    {
        // Seconds become whole ticks: 0.5 gives 50, which delay() turns into 500 ms.
        Clip clip{dir.filePath(name + QStringLiteral(".wav")), std::llround(startSeconds * 100), 0};
        // run() splits on spaces, so the words must be joined by underscores and the path must
        // hold no space. EXPECT is used because a gtest ASSERT returns without a value, which this
        // function can't do.
        EXPECT_TRUE(MediaFixtures::run(QStringLiteral("espeak-ng -v %1 -w %2 %3").arg(voice, clip.path, words)));
        const ConvertedAudio converted = convertAudioFile(clip.path, QStringLiteral("wav"));
        // Rounds down, so a last part of a tick is left out of the clip: 16100 samples give 100
        // ticks.
        clip.ticks = converted.sampleCount / 160;
        removeConvertedAudio(converted.wavURL);
        return clip;
    }

    // Converts the file twice, with and without an energy target, and keeps the bytes of both
    // results so that a test can compare them. Each result is read before it is removed.
    ChannelEnergy measure(const QString &path)
    {
        ChannelEnergy energy;
        const ConvertedAudio converted = convertAudioFile(path, QFileInfo(path).suffix(), {}, &energy);
        // Rounds up, unlike the clip length, because a started tick has its row too: 161 samples
        // count as 2 ticks.
        convertedTicks = (converted.sampleCount + 159) / 160;
        withEnergy = TestSupport::readFile(converted.wavURL);
        removeConvertedAudio(converted.wavURL);
        const ConvertedAudio plain = convertAudioFile(path, QFileInfo(path).suffix());
        withoutEnergy = TestSupport::readFile(plain.wavURL);
        removeConvertedAudio(plain.wavURL);
        return energy;
    }

    void expectLabels(const ChannelEnergy &energy, const QList<std::pair<Clip, std::optional<QString>>> &expected)
    {
        QList<Segment> segments;
        for (const auto &[clip, speaker] : expected)
            segments.append(TestSupport::segment(segments.size(), clip.start, clip.end(), QStringLiteral(" words")));
        SpeakerLabels::labelByChannel(&segments, energy);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].speaker, expected[i].second)
                << "segment " << i << " at " << segments[i].startTime << "–" << segments[i].endTime;
        }
    }

    // Must come before temp: this folder is then made while TMPDIR still has its old value, so the
    // clips lie outside the folder that a test expects to be empty.
    QTemporaryDir dir;
    MediaFixtures::PrivateTemp temp;
    std::int64_t convertedTicks = 0;
    QByteArray withEnergy;
    QByteArray withoutEnergy;
};

} // namespace

TEST_F(ChannelEnergyTest, aStereoDialogueIsLabelledAsItsChannelsSay)
{
    // One voice on the left, another on the right, in turn with silences
    // between; a short "yes" on the right over the left's long sentence; then
    // one sentence as loud on both channels.
    const Clip hello =
        speech(QStringLiteral("hello"), QStringLiteral("en"), QStringLiteral("Good_morning,_how_are_you_today?"), 0.5);
    const Clip fine = speech(QStringLiteral("fine"), QStringLiteral("en+f3"), QStringLiteral("I_am_fine,_thank_you."),
                             double(hello.end()) / 100 + 1.0);
    const Clip weather = speech(QStringLiteral("weather"), QStringLiteral("en"),
                                QStringLiteral("Let_us_talk_about_the_weather_in_the_mountains_this_week."),
                                double(fine.end()) / 100 + 0.8);
    // Starts one second into the sentence on the left and has no segment of its own; the sentence
    // must still go to the left.
    const Clip yes = speech(QStringLiteral("yes"), QStringLiteral("en+f3"), QStringLiteral("yes"),
                            double(weather.start) / 100 + 1.0);
    const Clip both = speech(QStringLiteral("both"), QStringLiteral("de"), QStringLiteral("Beide_Kanäle_gleich_laut."),
                             double(weather.end()) / 100 + 1.0);
    // Keeps 20 ticks away from the speech on either side: of the 100 ticks between the clips, the
    // middle 60 remain.
    const Clip pause{QString(), hello.end() + 20, fine.start - hello.end() - 40};
    const double total = double(both.end()) / 100 + 1.0;
    const QString stereo = dir.filePath(QStringLiteral("dialogue.wav"));
    // Inputs count from 0 in argument order, so [3] is the short yes, lowered to 0.3 of its level.
    // normalize=0 makes amix add its inputs at their own level, where it would otherwise scale
    // them down. apad brings the streams to one length before they are joined.
    ASSERT_TRUE(MediaFixtures::run(
        QStringLiteral("ffmpeg -v error -i %1 -i %2 -i %3 -i %4 -i %5 -filter_complex "
                       "[0]adelay=%6[h];[2]adelay=%8[w];[h][w]amix=inputs=2:normalize=0,apad=whole_dur=%11[l0];"
                       "[1]adelay=%7[f];[3]volume=0.3,adelay=%9[y];[f][y]amix=inputs=2:normalize=0,"
                       "apad=whole_dur=%11[r0];[4]adelay=%10,apad=whole_dur=%11,asplit=2[b1][b2];"
                       "[l0][b1]amix=inputs=2:normalize=0[l];[r0][b2]amix=inputs=2:normalize=0[r];"
                       "[l][r]join=inputs=2:channel_layout=stereo -t %11 %12")
            .arg(hello.path, fine.path, weather.path, yes.path, both.path, hello.delay(), fine.delay(), weather.delay(),
                 yes.delay(), both.delay(), QString::number(total), stereo)));

    const ChannelEnergy energy = measure(stereo);
    ASSERT_EQ(energy.channels, 2);
    EXPECT_EQ(energy.tickCount(), convertedTicks) << "one row per tick of the converted file";
    EXPECT_EQ(withEnergy, withoutEnergy) << "measuring changes nothing of the mono file";
    expectLabels(energy, {{hello, QStringLiteral("Speaker 1")},
                          {pause, std::nullopt},
                          {fine, QStringLiteral("Speaker 2")},
                          {weather, QStringLiteral("Speaker 1")},
                          {both, std::nullopt}});
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
}

TEST_F(ChannelEnergyTest, recordingsOfMoreChannelsNameTheChannelThatSpeaks)
{
    const Clip first = speech(QStringLiteral("first"), QStringLiteral("en"), QStringLiteral("The_first_voice."), 0.3);
    const Clip second = speech(QStringLiteral("second"), QStringLiteral("en+f3"),
                               QStringLiteral("And_here_is_the_second."), double(first.end()) / 100 + 0.7);
    // A speaker's number is one above the channel number that pan counts from 0, so a voice on c2
    // is Speaker 3.
    const struct {
        const char *layout;
        const char *firstChannel; // where `first` speaks: pan's channel number
        const char *secondChannel;
        const char *firstSpeaker;
        const char *secondSpeaker;
        int channels;
    } cases[] = {
        {"5.1", "c2", "c0", "Speaker 3", "Speaker 1", 6},
        {"4.0", "c3", "c1", "Speaker 4", "Speaker 2", 4},
    };
    for (const auto &c : cases) {
        // suffix() takes what follows the last dot, so 5.1.wav is still converted as wav.
        const QString path = dir.filePath(QStringLiteral("%1.wav").arg(QLatin1String(c.layout)));
        // The voices are first joined as c0 and c1 of a stereo stream, and pan then moves them to
        // the chosen channels; output channels it doesn't name stay silent.
        ASSERT_TRUE(
            MediaFixtures::run(QStringLiteral("ffmpeg -v error -i %1 -i %2 -filter_complex "
                                              "[0]adelay=%3,apad=whole_dur=%5[a];[1]adelay=%4,apad=whole_dur=%5[b];"
                                              "[a][b]join=inputs=2:channel_layout=stereo,pan=%6|%7=c0|%8=c1 -t %5 %9")
                                   .arg(first.path, second.path, first.delay(), second.delay(),
                                        QString::number(double(second.end()) / 100 + 0.5), QLatin1String(c.layout),
                                        QLatin1String(c.firstChannel), QLatin1String(c.secondChannel), path)));
        const ChannelEnergy energy = measure(path);
        EXPECT_EQ(energy.channels, c.channels) << c.layout;
        EXPECT_EQ(withEnergy, withoutEnergy) << c.layout;
        SCOPED_TRACE(c.layout);
        expectLabels(energy,
                     {{first, QString::fromLatin1(c.firstSpeaker)}, {second, QString::fromLatin1(c.secondSpeaker)}});
    }
}

TEST_F(ChannelEnergyTest, aMonoRecordingHasOneChannelAndNoSpeaker)
{
    const Clip words = speech(QStringLiteral("mono"), QStringLiteral("en"), QStringLiteral("Only_one_channel."), 0);
    const ChannelEnergy energy = measure(words.path);
    EXPECT_EQ(energy.channels, 1);
    EXPECT_EQ(energy.tickCount(), convertedTicks);
    // The range covers the whole recording, speech included, and a lone channel still isn't called
    // dominant.
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 0, energy.tickCount()), std::nullopt);
}
