#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

#include "model/Transcription.h"

class PlayableCopy;
class QAudioOutput;
class QMediaPlayer;

// Plays the stretch of a media file that one segment covers, sound only. One
// media player is kept for the file last played, so excerpts of the same file
// start without reloading it. Each excerpt starts exactly at its segment's
// start and pauses at its end.
class SegmentAudioPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    explicit SegmentAudioPlayer(QObject *parent = nullptr);
    ~SegmentAudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }

    // Plays from the segment's start to its end (times in ticks), loading
    // the file first when it is not the one loaded. A file that cannot be
    // played stays silent; isPlaying turns on all the same.
    Q_INVOKABLE void playExcerpt(const QUrl &url, qint64 startTicks, qint64 endTicks);
    void playExcerpt(const QUrl &url, const Segment &segment) { playExcerpt(url, segment.startTime, segment.endTime); }
    // No file: nothing. Playing: pause. Otherwise: play the excerpt from its start.
    Q_INVOKABLE void togglePlayback(const QUrl &url, qint64 startTicks, qint64 endTicks);
    void togglePlayback(const QUrl &url, const Segment &segment)
    {
        togglePlayback(url, segment.startTime, segment.endTime);
    }
    Q_INVOKABLE void stopPlayback();

    // What tests look at: the file the player was made for, what it actually
    // plays (a playable copy for some formats), and the position in ms.
    QUrl loadedUrl() const { return m_loadedUrl; }
    QUrl playedSource() const;
    qint64 position() const;
    // The media player itself, once one was made.
    QMediaPlayer *mediaPlayer() const { return m_player.get(); }

Q_SIGNALS:
    void isPlayingChanged();

private:
    struct Excerpt {
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    // A new media player for the file, playing a converted copy when the
    // back end cannot play or seek in the file itself.
    void load(const QUrl &url, bool fromCopy);
    void playFromCopy(const QString &sourcePath);
    void copyFinished(PlayableCopy *copy);
    void mediaError();
    void tryStart();
    void checkEnd();
    void setPlaying(bool playing);

    std::unique_ptr<QAudioOutput> m_audioOutput;
    std::unique_ptr<QMediaPlayer> m_player;
    QUrl m_loadedUrl;
    bool m_playsCopy = false;
    // Copies made for this player's files, kept while it lives.
    std::map<QString, std::unique_ptr<PlayableCopy>> m_copies;
    std::optional<Excerpt> m_excerpt;
    // Play was asked for but the media cannot be sought in yet.
    bool m_startPending = false;
    bool m_isPlaying = false;
    QTimer m_endTimer;
};
