#include "SegmentAudioPlayer.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

#include "MediaPlayerBackend.h"
#include "media/PlayableCopy.h"
#include "model/Log.h"

namespace {

// A position this far past the excerpt's end cannot have been played into:
// the back end still reports where it was before the seek.
constexpr qint64 kStalePositionMs = 250;
// How often to look again while the reported position is stale.
constexpr int kRecheckMs = 10;
// A position this close before the start counts as having reached it.
constexpr qint64 kStartToleranceMs = 100;
constexpr int kWatchIntervalMs = 100;

} // namespace

SegmentAudioPlayer::SegmentAudioPlayer(QObject *parent)
    : SegmentAudioPlayer([] { return std::make_unique<MediaPlayerBackend>(); }, parent)
{
}

SegmentAudioPlayer::SegmentAudioPlayer(BackendFactory factory, QObject *parent)
    : QObject(parent),
      m_factory(std::move(factory))
{
    // positionChanged comes only every 100 ms; the timer, armed for the time
    // left, stops the excerpt within a few milliseconds of its end.
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &SegmentAudioPlayer::checkEnd);
    m_watchdog.setInterval(kWatchIntervalMs);
    connect(&m_watchdog, &QTimer::timeout, this, &SegmentAudioPlayer::watch);
}

SegmentAudioPlayer::~SegmentAudioPlayer()
{
    m_endTimer.stop();
    m_watchdog.stop();
    // The back end goes before the copies it may be reading.
    m_backend.reset();
    m_copies.clear();
}

bool SegmentAudioPlayer::playsFromCopy(const QUrl &url)
{
    return url.isLocalFile() && PlayableCopy::isNeeded(url.toLocalFile());
}

QUrl SegmentAudioPlayer::playedSource() const
{
    return m_backend ? m_backend->source() : QUrl();
}

qint64 SegmentAudioPlayer::position() const
{
    return m_backend ? m_backend->position() : 0;
}

void SegmentAudioPlayer::playExcerpt(const QUrl &url, qint64 startTicks, qint64 endTicks)
{
    if (!m_backend || url != m_loadedUrl)
        load(url, false);
    m_excerpt = Excerpt{startTicks * 10, endTicks * 10};
    setProblem({});
    m_endTimer.stop();
    m_watchdog.stop();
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
    m_watchdog.stop();
    if (m_backend)
        m_backend->pause();
    setPlaying(false);
}

void SegmentAudioPlayer::prepare(const QUrl &url)
{
    if (playsFromCopy(url))
        copyOf(url.toLocalFile());
}

void SegmentAudioPlayer::load(const QUrl &url, bool fromCopy)
{
    m_endTimer.stop();
    m_watchdog.stop();
    m_backend.reset();
    m_backend = m_factory();
    m_loadedUrl = url;
    m_playsCopy = false;

    ExcerptBackend *backend = m_backend.get();
    connect(backend, &ExcerptBackend::canSeekChanged, this, &SegmentAudioPlayer::tryStart);
    connect(backend, &ExcerptBackend::ended, this, &SegmentAudioPlayer::backendEnded);
    connect(backend, &ExcerptBackend::positionChanged, this, &SegmentAudioPlayer::checkEnd);
    connect(backend, &ExcerptBackend::failed, this, &SegmentAudioPlayer::backendFailed);

    if (fromCopy || playsFromCopy(url)) {
        m_playsCopy = true;
        PlayableCopy *copy = copyOf(url.toLocalFile());
        if (copy->status() != PlayableCopy::Status::converting)
            copyFinished(copy);
        return;
    }
    backend->setSource(url);
}

PlayableCopy *SegmentAudioPlayer::copyOf(const QString &sourcePath)
{
    std::unique_ptr<PlayableCopy> &copy = m_copies[sourcePath];
    if (!copy) {
        copy = std::make_unique<PlayableCopy>(sourcePath);
        PlayableCopy *made = copy.get();
        connect(made, &PlayableCopy::finished, this, [this, made] { copyFinished(made); });
    }
    return copy.get();
}

void SegmentAudioPlayer::copyFinished(PlayableCopy *copy)
{
    // Only the copy of the file loaded now matters; others wait in the cache.
    if (!m_backend || !m_playsCopy || !m_loadedUrl.isLocalFile() || m_loadedUrl.toLocalFile() != copy->sourcePath())
        return;
    if (copy->status() == PlayableCopy::Status::ready)
        m_backend->setSource(QUrl::fromLocalFile(copy->path()));
}

void SegmentAudioPlayer::backendFailed(bool unknownFormat, const QString &message)
{
    qCInfo(lcMain, "Excerpt player: %s", qUtf8Printable(Log::privateValue(message)));
    // A file the back end has no demuxer or decoder for may still be one the
    // project's own conversion reads.
    if (m_playsCopy || !unknownFormat || !m_loadedUrl.isLocalFile() || !QFileInfo(m_loadedUrl.toLocalFile()).isFile()) {
        //: the excerpt player could not play; %1 is the media back end's reason
        setProblem(message.isEmpty() ? tr("The excerpt cannot be played.")
                                     : tr("The excerpt cannot be played: %1").arg(message));
        return;
    }
    m_playsCopy = true;
    // Not from inside the back end's own signal: the back end is replaced.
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

void SegmentAudioPlayer::backendEnded()
{
    if (!m_isPlaying || m_startPending)
        return;
    // The file ended before the excerpt did (a last segment may reach a
    // little past the audio): the excerpt is over.
    m_endTimer.stop();
    m_watchdog.stop();
    setPlaying(false);
}

void SegmentAudioPlayer::tryStart()
{
    if (!m_startPending || !m_backend || !m_excerpt || !m_backend->canSeek())
        return;
    m_startPending = false;
    m_backend->setPosition(m_excerpt->startMs);
    m_backend->play();
    m_lastPosition = -1;
    m_sinceOnCourse.start();
    m_sinceMove.start();
    m_watchdog.start();
    checkEnd();
}

void SegmentAudioPlayer::checkEnd()
{
    if (!m_isPlaying || m_startPending || !m_excerpt || !m_backend)
        return;
    const qint64 position = m_backend->position();
    if (position > m_excerpt->endMs + kStalePositionMs) {
        m_endTimer.start(kRecheckMs);
        return;
    }
    const qint64 remaining = m_excerpt->endMs - position;
    if (remaining <= 0) {
        m_endTimer.stop();
        m_watchdog.stop();
        m_backend->pause();
        setPlaying(false);
        return;
    }
    m_endTimer.start(int(std::min<qint64>(remaining, INT_MAX)));
}

void SegmentAudioPlayer::watch()
{
    if (!m_isPlaying || !m_backend || !m_excerpt) {
        m_watchdog.stop();
        return;
    }
    // Off the excerpt's stretch the back end dropped the seek (or jumped away
    // later); that may last a moment, not a second.
    const qint64 position = m_backend->position();
    const bool onCourse =
        position >= m_excerpt->startMs - kStartToleranceMs && position <= m_excerpt->endMs + kStalePositionMs;
    if (onCourse) {
        m_sinceOnCourse.start();
    } else if (m_sinceOnCourse.elapsed() >= startBoundMs) {
        giveUp("did not reach the excerpt");
        return;
    }
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_sinceMove.start();
    } else if (m_sinceMove.elapsed() >= stallBoundMs) {
        giveUp("stopped moving");
    }
}

void SegmentAudioPlayer::giveUp(const char *why)
{
    qCInfo(lcMain, "Excerpt player: playback %s; stopped", why);
    stopPlayback();
    // A reason the back end gave says more than that nothing was heard.
    if (m_problem.isEmpty())
        //: the excerpt player started, but the sound never came
        setProblem(tr("The excerpt did not play."));
}

void SegmentAudioPlayer::setProblem(const QString &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void SegmentAudioPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}
