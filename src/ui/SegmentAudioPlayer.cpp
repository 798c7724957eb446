#include "SegmentAudioPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>

#include <algorithm>
#include <climits>

#include "media/PlayableCopy.h"
#include "model/Log.h"

namespace {

// A position this far past the excerpt's end cannot have been played into:
// the back end still reports where it was before the seek.
constexpr qint64 kStalePositionMs = 250;
// How often to look again while the reported position is stale.
constexpr int kRecheckMs = 10;

} // namespace

SegmentAudioPlayer::SegmentAudioPlayer(QObject *parent) : QObject(parent)
{
    // positionChanged comes only every 100 ms; the timer, armed for the time
    // left, stops the excerpt within a few milliseconds of its end.
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &SegmentAudioPlayer::checkEnd);
}

SegmentAudioPlayer::~SegmentAudioPlayer()
{
    m_endTimer.stop();
    if (m_player)
        m_player->stop();
    // The player goes before its output and before the copies it may be reading.
    m_player.reset();
    m_audioOutput.reset();
    m_copies.clear();
}

QUrl SegmentAudioPlayer::playedSource() const
{
    return m_player ? m_player->source() : QUrl();
}

qint64 SegmentAudioPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

void SegmentAudioPlayer::playExcerpt(const QUrl &url, qint64 startTicks, qint64 endTicks)
{
    if (!m_player || url != m_loadedUrl)
        load(url, false);
    m_excerpt = Excerpt{startTicks * 10, endTicks * 10};
    m_endTimer.stop();
    m_startPending = true;
    setPlaying(true);
    tryStart();
}

void SegmentAudioPlayer::togglePlayback(const QUrl &url, qint64 startTicks, qint64 endTicks)
{
    if (url.isEmpty())
        return;
    if (m_isPlaying)
        stopPlayback();
    else
        playExcerpt(url, startTicks, endTicks);
}

void SegmentAudioPlayer::stopPlayback()
{
    m_startPending = false;
    m_endTimer.stop();
    if (m_player)
        m_player->pause();
    setPlaying(false);
}

void SegmentAudioPlayer::load(const QUrl &url, bool fromCopy)
{
    m_endTimer.stop();
    if (m_player)
        m_player->stop();
    m_player = std::make_unique<QMediaPlayer>();
    m_audioOutput = std::make_unique<QAudioOutput>();
    m_player->setAudioOutput(m_audioOutput.get());
    m_loadedUrl = url;
    m_playsCopy = false;

    QMediaPlayer *player = m_player.get();
    connect(player, &QMediaPlayer::seekableChanged, this, &SegmentAudioPlayer::tryStart);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && m_isPlaying && !m_startPending) {
            // The file ended before the excerpt did (a last segment may reach
            // a little past the audio): the excerpt is over.
            m_endTimer.stop();
            setPlaying(false);
            return;
        }
        tryStart();
    });
    connect(player, &QMediaPlayer::positionChanged, this, &SegmentAudioPlayer::checkEnd);
    connect(player, &QMediaPlayer::errorOccurred, this, &SegmentAudioPlayer::mediaError);

    if (url.isLocalFile() && (fromCopy || PlayableCopy::isNeeded(url.toLocalFile())))
        playFromCopy(url.toLocalFile());
    else
        player->setSource(url);
}

void SegmentAudioPlayer::playFromCopy(const QString &sourcePath)
{
    m_playsCopy = true;
    std::unique_ptr<PlayableCopy> &copy = m_copies[sourcePath];
    if (!copy) {
        copy = std::make_unique<PlayableCopy>(sourcePath);
        PlayableCopy *made = copy.get();
        connect(made, &PlayableCopy::finished, this, [this, made] { copyFinished(made); });
        return;
    }
    copyFinished(copy.get());
}

void SegmentAudioPlayer::copyFinished(PlayableCopy *copy)
{
    // Only the copy of the file loaded now matters; others wait in the cache.
    if (!m_player || !m_playsCopy || !m_loadedUrl.isLocalFile() || m_loadedUrl.toLocalFile() != copy->sourcePath())
        return;
    if (copy->status() == PlayableCopy::Status::ready)
        m_player->setSource(QUrl::fromLocalFile(copy->path()));
}

void SegmentAudioPlayer::mediaError()
{
    if (!m_player)
        return;
    const QMediaPlayer::Error error = m_player->error();
    qCInfo(lcMain, "Excerpt player: %s", qUtf8Printable(Log::privateValue(m_player->errorString())));
    // A file the back end has no demuxer or decoder for may still be one the
    // project's own conversion reads.
    if (m_playsCopy || error != QMediaPlayer::FormatError || !m_loadedUrl.isLocalFile()
        || !QFileInfo(m_loadedUrl.toLocalFile()).isFile())
        return;
    m_playsCopy = true;
    // Not from inside the back end's own signal: the player is replaced.
    QMetaObject::invokeMethod(
        this,
        [this, url = m_loadedUrl] {
            if (m_loadedUrl != url)
                return;
            load(url, true);
            tryStart();
        },
        Qt::QueuedConnection);
}

void SegmentAudioPlayer::tryStart()
{
    if (!m_startPending || !m_player || !m_excerpt)
        return;
    // A seek before the media can seek is dropped by the back end.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
                        || status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    if (!loaded || !m_player->isSeekable())
        return;
    m_startPending = false;
    m_player->setPosition(m_excerpt->startMs);
    m_player->play();
    checkEnd();
}

void SegmentAudioPlayer::checkEnd()
{
    if (!m_isPlaying || m_startPending || !m_excerpt || !m_player)
        return;
    const qint64 position = m_player->position();
    if (position > m_excerpt->endMs + kStalePositionMs) {
        m_endTimer.start(kRecheckMs);
        return;
    }
    const qint64 remaining = m_excerpt->endMs - position;
    if (remaining <= 0) {
        m_endTimer.stop();
        m_player->pause();
        setPlaying(false);
        return;
    }
    m_endTimer.start(int(std::min<qint64>(remaining, INT_MAX)));
}

void SegmentAudioPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}
