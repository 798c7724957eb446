#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "SegmentAudioPlayer.h"
#include "SegmentBrowserModel.h"
#include "media/MediaFixtures.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// How far from an excerpt's end playback may stop: the end timer fires
// within milliseconds, but the back end's clock is read, not set.
constexpr qint64 kEndToleranceMs = 50;

// A 6 s tone that changes pitch every second, in the given container.
QString makeTone(const QTemporaryDir &dir, const QString &extension)
{
    const QString wav = dir.filePath(QStringLiteral("tone-source.wav"));
    if (!QFileInfo::exists(wav)
        && !MediaFixtures::run(QStringLiteral("sox -n -r 44100 -c 2 %1 synth 1 sine 300 : synth 1 sine 400 : synth 1 "
                                              "sine 500 : synth 1 sine 600 : synth 1 sine 700 : synth 1 sine 800")
                                   .arg(wav)))
        return {};
    if (extension == QLatin1String("wav"))
        return wav;
    const QString out = dir.filePath(QStringLiteral("tone.") + extension);
    QString codec;
    if (extension == QLatin1String("caf"))
        codec = QStringLiteral("-c:a pcm_s16le -f caf");
    else if (extension == QLatin1String("aac"))
        codec = QStringLiteral("-c:a aac -f adts");
    else if (extension == QLatin1String("ogg"))
        codec = QStringLiteral("-c:a libvorbis");
    else if (extension == QLatin1String("m4a"))
        codec = QStringLiteral("-c:a aac");
    else if (extension == QLatin1String("mp4") || extension == QLatin1String("mov"))
        codec = QStringLiteral("-f lavfi -i color=c=blue:s=64x48:d=6 -shortest -c:v libx264 -c:a aac");
    const QString command = QStringLiteral("ffmpeg -loglevel error -y -i %1 %2 %3").arg(wav, codec, out);
    return MediaFixtures::run(command) ? out : QString();
}

// Waits until the player has actually played past the given position.
bool playsPast(const SegmentAudioPlayer &player, qint64 positionMs)
{
    return TestSupport::waitFor([&] { return player.position() > positionMs; }, 10s);
}

} // namespace

class SegmentAudioPlayerFormat : public ::testing::TestWithParam<const char *> {};

// Every input format plays its excerpt from the segment's start and pauses at
// its end; CAF, raw AAC and MP3 through a converted copy.
TEST_P(SegmentAudioPlayerFormat, PlaysTheExcerptAndPausesAtItsEnd)
{
    const QString extension = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    MediaFixtures::PrivateTemp temp;
    const QString file = makeTone(dir, extension);
    ASSERT_FALSE(file.isEmpty());
    const QUrl url = QUrl::fromLocalFile(file);
    const bool throughCopy =
        extension == QLatin1String("caf") || extension == QLatin1String("aac") || extension == QLatin1String("mp3");

    {
        QList<qint64> positions; // outlives the player, which reports a last position as it goes
        SegmentAudioPlayer player;
        QSignalSpy playing(&player, &SegmentAudioPlayer::isPlayingChanged);
        player.playExcerpt(url, 250, 300); // 2.50 s to 3.00 s
        EXPECT_TRUE(player.isPlaying());
        ASSERT_NE(player.backend(), nullptr);
        QObject::connect(player.backend(), &ExcerptBackend::positionChanged, [&](qint64 p) { positions.append(p); });

        ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 20s)) << "the excerpt never ended";
        const qint64 stopped = player.position();
        EXPECT_GE(stopped, 3000 - kEndToleranceMs);
        EXPECT_LE(stopped, 3000 + kEndToleranceMs);
        EXPECT_FALSE(player.backend()->isPlaying());
        // It played from the start on, not from the file's beginning.
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_GE(positions.first(), 2500 - kEndToleranceMs);
        EXPECT_LT(positions.first(), 2500 + 300);
        EXPECT_EQ(playing.count(), 2);

        EXPECT_EQ(player.playedSource() != url, throughCopy) << qPrintable(player.playedSource().toString());
        if (throughCopy) {
            EXPECT_TRUE(QFileInfo::exists(player.playedSource().toLocalFile()));
            EXPECT_EQ(temp.entries().size(), 1) << qPrintable(temp.entries().join(u' '));
        }
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(temp.entries().isEmpty()) << "left behind: " << qPrintable(temp.entries().join(u' '));
}

INSTANTIATE_TEST_SUITE_P(AllInputFormats, SegmentAudioPlayerFormat,
                         ::testing::Values("wav", "mp3", "m4a", "caf", "aac", "ogg", "mp4", "mov"),
                         [](const auto &info) { return std::string(info.param); });

TEST(SegmentAudioPlayer, SecondTapPausesThirdStartsOverFromTheStart)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(makeTone(dir, QStringLiteral("wav")));
    QList<qint64> positions;
    SegmentAudioPlayer player;

    // Two quick taps: the second pauses before anything was heard.
    player.togglePlayback(url, 100, 500);
    player.togglePlayback(url, 100, 500);
    EXPECT_FALSE(player.isPlaying());

    player.togglePlayback(url, 100, 500);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(playsPast(player, 1600));
    player.togglePlayback(url, 100, 500);
    EXPECT_FALSE(player.isPlaying());
    const qint64 pausedAt = player.position();
    EXPECT_GT(pausedAt, 1600);

    QObject::connect(player.backend(), &ExcerptBackend::positionChanged, [&](qint64 p) { positions.append(p); });
    player.togglePlayback(url, 100, 500);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !positions.isEmpty(); }, 10s));
    EXPECT_LT(positions.first(), 1000 + 200) << "played on from " << pausedAt << " instead of from the start";
    player.stopPlayback();
    EXPECT_FALSE(player.isPlaying());
}

TEST(SegmentAudioPlayer, PlaysOnlyWhatIsAskedAfterTheFileEnds)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(makeTone(dir, QStringLiteral("wav")));
    SegmentAudioPlayer player;
    // A last segment reaching past the audio ends with the file.
    player.playExcerpt(url, 560, 700);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 10s));
    // The same player serves the next excerpt of the same file.
    ExcerptBackend *media = player.backend();
    player.playExcerpt(url, 100, 150);
    EXPECT_EQ(player.backend(), media);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 10s));
    EXPECT_NEAR(double(player.position()), 1500.0, double(kEndToleranceMs));
}

TEST(SegmentAudioPlayer, AFileThatCannotPlayStaysSilentButShowsPlaying)
{
    QTemporaryDir dir;
    MediaFixtures::PrivateTemp temp;
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    TestSupport::writeFile(broken, QByteArray(4096, 'x'));
    const QString brokenCaf = dir.filePath(QStringLiteral("broken.caf"));
    TestSupport::writeFile(brokenCaf, QByteArray(4096, 'x'));

    const QList<QUrl> urls = {QUrl::fromLocalFile(broken), QUrl::fromLocalFile(brokenCaf),
                              QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.mp3")))};
    std::vector<std::unique_ptr<SegmentAudioPlayer>> players;
    for (const QUrl &url : urls) {
        players.push_back(std::make_unique<SegmentAudioPlayer>());
        players.back()->playExcerpt(url, 0, 100);
        EXPECT_TRUE(players.back()->isPlaying()) << qPrintable(url.toString());
    }
    // Give the back ends and any conversion time to fail, all at once.
    QThreadPool::globalInstance()->waitForDone();
    TestSupport::waitFor([] { return false; }, 500ms);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        EXPECT_TRUE(players[i]->isPlaying()) << qPrintable(urls[i].toString());
        players[i]->togglePlayback(urls[i], 0, 100);
        EXPECT_FALSE(players[i]->isPlaying());
    }
    players.clear();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(temp.entries().isEmpty()) << "left behind: " << qPrintable(temp.entries().join(u' '));
}

TEST(SegmentAudioPlayer, AnotherFileGetsAnotherPlayer)
{
    QTemporaryDir dir;
    const QUrl wav = QUrl::fromLocalFile(makeTone(dir, QStringLiteral("wav")));
    const QUrl m4a = QUrl::fromLocalFile(makeTone(dir, QStringLiteral("m4a")));
    SegmentAudioPlayer player;
    player.playExcerpt(wav, 0, 50);
    ExcerptBackend *first = player.backend();
    player.playExcerpt(m4a, 0, 50);
    EXPECT_NE(player.backend(), first);
    EXPECT_EQ(player.loadedUrl(), m4a);
    EXPECT_EQ(player.playedSource(), m4a);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 10s));
}

// Stepping follows a playing excerpt and leaves a paused one paused.
TEST(SegmentBrowserPlayback, SteppingWhilePlayingPlaysTheNextExcerpt)
{
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(makeTone(dir, QStringLiteral("wav")));
    QList<Segment> segments;
    for (int i = 0; i < 3; ++i) {
        Segment s;
        s.index = i;
        s.id = i;
        s.startTime = 100 + i * 150; // 1.0 s, 2.5 s, 4.0 s
        s.endTime = s.startTime + 120;
        segments.append(s);
    }
    SegmentListModel list;
    list.setSegments(segments);
    SegmentBrowserModel browser;
    browser.setSegments(&list);
    browser.setAudioUrl(url);
    browser.appear();
    SegmentAudioPlayer *player = browser.player();

    // Paused: the selection moves, nothing starts.
    browser.step(1);
    EXPECT_EQ(browser.selectedId(), 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->backend(), nullptr);

    browser.togglePlayback();
    ASSERT_TRUE(playsPast(*player, 2600));
    browser.step(1);
    EXPECT_EQ(browser.selectedId(), 2);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player->isPlaying(); }, 10s));
    EXPECT_NEAR(double(player->position()), 5200.0, double(kEndToleranceMs)) << "the next excerpt was not played";

    browser.step(-1);
    EXPECT_EQ(browser.selectedId(), 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(double(player->position()), 5200.0, double(kEndToleranceMs)) << "a paused step must not play";

    // A browser going away stops its excerpt.
    browser.togglePlayback();
    EXPECT_TRUE(player->isPlaying());
    browser.disappear();
    EXPECT_FALSE(player->isPlaying());
}

namespace {

// A back end that plays in real time, or misbehaves the way GStreamer has
// been seen to: it drops a seek, or its clock stops.
class FakeBackend : public ExcerptBackend {
public:
    enum class Fault {
        none,
        dropsSeek,
        freezes,
        noDevice
    };

    explicit FakeBackend(Fault fault) : m_fault(fault)
    {
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            // A frozen clock stops half a second into the excerpt.
            if (m_fault == Fault::freezes && m_position >= m_seekedTo + 500)
                return;
            m_position += 20;
            Q_EMIT positionChanged(m_position);
        });
    }

    void setSource(const QUrl &url) override
    {
        m_source = url;
        QTimer::singleShot(10, this, [this] {
            m_canSeek = true;
            Q_EMIT canSeekChanged();
        });
    }
    QUrl source() const override { return m_source; }
    bool canSeek() const override { return m_canSeek; }
    bool isPlaying() const override { return m_tick.isActive(); }
    qint64 position() const override { return m_position; }
    void setPosition(qint64 ms) override
    {
        m_seekedTo = ms;
        if (m_fault != Fault::dropsSeek)
            m_position = ms;
    }
    void play() override
    {
        // As Qt's player without a sound device: it plays into nothing.
        if (m_fault == Fault::noDevice)
            Q_EMIT failed(false, QStringLiteral("No sound output device was found."));
        m_tick.start();
    }
    void pause() override { m_tick.stop(); }
    void stop() override
    {
        m_tick.stop();
        m_position = 0;
    }

private:
    Fault m_fault;
    QUrl m_source;
    bool m_canSeek = false;
    qint64 m_position = 0;
    qint64 m_seekedTo = 0;
    QTimer m_tick;
};

} // namespace

// Whatever the back end does, "playing" does not outlast the watch's bounds;
// a back end that plays well is left to play a long excerpt to its end. The
// players run side by side, each timed from its own start.
TEST(SegmentAudioPlayer, ABackEndThatDropsASeekOrFreezesDoesNotLeaveItPlaying)
{
    using Fault = FakeBackend::Fault;
    struct Case {
        const char *what;
        Fault fault;
        bool stepWhilePlaying;
        qint64 boundMs;
    };
    const Case cases[] = {
        {"the seek is dropped", Fault::dropsSeek, false, SegmentAudioPlayer::startBoundMs},
        {"the seek of the next excerpt is dropped", Fault::dropsSeek, true, SegmentAudioPlayer::startBoundMs},
        {"the clock freezes", Fault::freezes, false, 500 + SegmentAudioPlayer::stallBoundMs},
        {"the clock freezes in the next excerpt", Fault::freezes, true, 500 + SegmentAudioPlayer::stallBoundMs},
    };
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/recordings/talk.wav"));
    struct Running {
        std::unique_ptr<SegmentAudioPlayer> player;
        QElapsedTimer clock;
        qint64 stoppedAfterMs = -1;
    };
    std::vector<Running> running(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        Running &r = running[i];
        r.player =
            std::make_unique<SegmentAudioPlayer>([fault = c.fault] { return std::make_unique<FakeBackend>(fault); });
        r.player->playExcerpt(url, 3000, 3900); // 30 s to 39 s
        r.clock.start();
        if (c.stepWhilePlaying) {
            QTimer::singleShot(200, r.player.get(), [&r, url] {
                r.player->playExcerpt(url, 5000, 5900);
                r.clock.start();
            });
        }
        EXPECT_TRUE(r.player->isPlaying()) << c.what;
    }
    SegmentAudioPlayer healthy([] { return std::make_unique<FakeBackend>(Fault::none); });
    healthy.playExcerpt(url, 1000, 1300); // 3 s

    // Polled, like a user looking: a step within one call is never seen as a stop.
    const auto allStopped = [&] {
        for (Running &r : running) {
            if (r.stoppedAfterMs < 0 && !r.player->isPlaying())
                r.stoppedAfterMs = r.clock.elapsed();
        }
        return !healthy.isPlaying()
               && std::all_of(running.begin(), running.end(), [](const Running &r) { return r.stoppedAfterMs >= 0; });
    };
    ASSERT_TRUE(TestSupport::waitFor(allStopped, 10s)) << "stuck on playing";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_GE(running[i].stoppedAfterMs, cases[i].boundMs - 200) << "stopped before the bound";
        EXPECT_LE(running[i].stoppedAfterMs, cases[i].boundMs + 1000) << "stopped long after the bound";
        EXPECT_FALSE(running[i].player->backend()->isPlaying());
        EXPECT_EQ(running[i].player->problem(), QStringLiteral("The excerpt did not play.")) << "and says so";
    }
    EXPECT_NEAR(double(healthy.position()), 13000.0, 60.0) << "a healthy excerpt was cut short";
    EXPECT_EQ(healthy.problem(), QString());
}

// Without a sound device the player says so when Play is pressed; the next
// excerpt that plays takes the message away.
TEST(SegmentAudioPlayer, PlayWithoutASoundDeviceSaysSo)
{
    using Fault = FakeBackend::Fault;
    Fault fault = Fault::noDevice;
    SegmentAudioPlayer player([&fault] { return std::make_unique<FakeBackend>(fault); });
    QSignalSpy problem(&player, &SegmentAudioPlayer::problemChanged);
    const QUrl talk = QUrl::fromLocalFile(QStringLiteral("/recordings/talk.wav"));
    player.playExcerpt(talk, 100, 150);
    ASSERT_TRUE(problem.wait(5000));
    EXPECT_EQ(player.problem(), QStringLiteral("The excerpt cannot be played: No sound output device was found."));

    fault = Fault::none; // a device came; a new back end for another file
    player.playExcerpt(QUrl::fromLocalFile(QStringLiteral("/recordings/other.wav")), 100, 150);
    EXPECT_EQ(player.problem(), QString());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 5s));
    EXPECT_EQ(player.problem(), QString()) << "it played";
}

namespace {

// 2 s of tones, each 100 ms long: tone k is (400 + 100 k) Hz.
constexpr int kToneCount = 20;
double toneHz(int k)
{
    return 400.0 + 100.0 * k;
}

QString makeSteppedTones(const QTemporaryDir &dir, const QString &extension)
{
    const QString wav = dir.filePath(QStringLiteral("steps.wav"));
    QStringList parts;
    for (int k = 0; k < kToneCount; ++k)
        parts.append(QStringLiteral("synth 0.1 sine %1").arg(toneHz(k)));
    if (!MediaFixtures::run(QStringLiteral("sox -n -r 44100 -c 1 %1 %2").arg(wav, parts.join(QStringLiteral(" : ")))))
        return {};
    if (extension == QLatin1String("wav"))
        return wav;
    const QString out = dir.filePath(QStringLiteral("steps.") + extension);
    const QString codec =
        extension == QLatin1String("mp3") ? QStringLiteral("-c:a libmp3lame -b:a 128k") : QStringLiteral("-c:a aac");
    return MediaFixtures::run(QStringLiteral("ffmpeg -loglevel error -y -i %1 %2 %3").arg(wav, codec, out)) ? out
                                                                                                            : QString();
}

// Which tone is strongest in 16 kHz mono samples: Goertzel's filter at each
// tone's frequency.
int strongestTone(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    int best = -1;
    double bestPower = 0;
    for (int k = 0; k < kToneCount; ++k) {
        const double coefficient = 2 * std::cos(2 * M_PI * toneHz(k) / 16000);
        double s1 = 0, s2 = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = k;
        }
    }
    return best;
}

// Which tone sounds in the 40 ms of the file from each of `starts` on, as a
// decoder that seeks to the sample reads it (-1 where it cannot be read). One
// ffmpeg run seeks the file once for each.
QList<int> tonesAt(const QString &file, const QList<qint64> &starts)
{
    QTemporaryDir out;
    QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error")};
    for (const qint64 ms : starts)
        arguments << QStringLiteral("-ss") << QString::number(ms / 1000.0, 'f', 3) << QStringLiteral("-i") << file;
    for (int i = 0; i < starts.size(); ++i) {
        arguments << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i) << QStringLiteral("-t")
                  << QStringLiteral("0.040") << QStringLiteral("-f") << QStringLiteral("s16le") << QStringLiteral("-ac")
                  << QStringLiteral("1") << QStringLiteral("-ar") << QStringLiteral("16000")
                  << out.filePath(QString::number(i));
    }
    QList<int> tones(starts.size(), -1);
    if (!TestSupport::runTool(QStringLiteral("ffmpeg"), arguments))
        return tones;
    for (int i = 0; i < starts.size(); ++i)
        tones[i] = strongestTone(TestSupport::readFile(out.filePath(QString::number(i))));
    return tones;
}

} // namespace

class SegmentAudioPlayerStart : public ::testing::TestWithParam<const char *> {};

// The excerpt of the segment that tone k fills sounds tone k first: what the
// player plays has the transcription's timeline at the place it starts, and it
// starts there.
TEST_P(SegmentAudioPlayerStart, TheFirstToneHeardIsTheSegments)
{
    const QString extension = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    const QString file = makeSteppedTones(dir, extension);
    ASSERT_FALSE(file.isEmpty());
    const QUrl url = QUrl::fromLocalFile(file);
    const QList<int> tones{3, 12, 7};
    QList<qint64> starts;
    for (const int k : tones) {
        SCOPED_TRACE(k);
        const qint64 startMs = k * 100 + 10;
        starts.append(startMs);
        QList<qint64> positions; // outlives the player, which reports a last position as it goes
        SegmentAudioPlayer player;
        // Three tones long: the back end reports its position every 100 ms.
        player.playExcerpt(url, startMs / 10, startMs / 10 + 30);
        ASSERT_NE(player.backend(), nullptr);
        ExcerptBackend *backend = player.backend();
        const QMetaObject::Connection reports =
            QObject::connect(backend, &ExcerptBackend::positionChanged, [&positions, backend](qint64 p) {
                if (backend->isPlaying())
                    positions.append(p);
            });
        const bool ended = TestSupport::waitFor([&] { return !player.isPlaying(); }, 20s);
        QObject::disconnect(reports);
        ASSERT_TRUE(ended) << "the excerpt never ended";
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_GE(positions.first(), startMs - 50) << "started before the segment";
        EXPECT_LE(positions.first(), startMs + 50 + 100) << "started late (positions come every 100 ms)";

        const QString played = player.playedSource().toLocalFile();
        EXPECT_EQ(played != file, extension == QLatin1String("mp3")) << "MP3 plays from its converted copy";
        // The copy goes with its player; the file itself is read for all starts at once below.
        if (played != file) {
            EXPECT_EQ(tonesAt(played, {startMs}), QList<int>{k}) << "the copy's timeline is not the transcription's";
        }
    }
    EXPECT_EQ(tonesAt(file, starts), tones) << "the file's timeline is not the transcription's";
}

INSTANTIATE_TEST_SUITE_P(SeekableFormats, SegmentAudioPlayerStart, ::testing::Values("wav", "m4a", "mp3"),
                         [](const auto &info) { return std::string(info.param); });
