#include "MediaPlayerBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>

MediaPlayerBackend::MediaPlayerBackend(QObject *parent)
    : ExcerptBackend(parent),
      m_audioOutput(std::make_unique<QAudioOutput>()),
      m_player(std::make_unique<QMediaPlayer>())
{
    m_player->setAudioOutput(m_audioOutput.get());
    connect(m_player.get(), &QMediaPlayer::seekableChanged, this, &ExcerptBackend::canSeekChanged);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT ended();
        Q_EMIT canSeekChanged();
    });
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &ExcerptBackend::positionChanged);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        Q_EMIT failed(error == QMediaPlayer::FormatError, text);
    });
}

MediaPlayerBackend::~MediaPlayerBackend()
{
    m_player->stop();
    // The player goes before its output.
    m_player.reset();
}

void MediaPlayerBackend::setSource(const QUrl &url)
{
    m_player->setSource(url);
}

QUrl MediaPlayerBackend::source() const
{
    return m_player->source();
}

bool MediaPlayerBackend::canSeek() const
{
    // A seek before the media can seek is dropped by the back end.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
                        || status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    return loaded && m_player->isSeekable();
}

bool MediaPlayerBackend::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 MediaPlayerBackend::position() const
{
    return m_player->position();
}

void MediaPlayerBackend::setPosition(qint64 ms)
{
    m_player->setPosition(ms);
}

void MediaPlayerBackend::play()
{
    // Without a sound device the player plays into nothing and says nothing.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        //: the excerpt player: the computer has no loudspeaker or headphones to play on
        Q_EMIT failed(false, QCoreApplication::translate("MediaPlayerBackend", "No sound output device was found."));
    }
    m_player->play();
}

void MediaPlayerBackend::pause()
{
    m_player->pause();
}

void MediaPlayerBackend::stop()
{
    m_player->stop();
}
