#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ExcerptBackend.h"
#include "model/Transcription.h"

class PlayableCopy;

// Plays the stretch of a media file that one segment covers, sound only. One
// media back end is kept for the file last played, so excerpts of the same file
// start without reloading it. Each excerpt starts at its segment's start and
// pauses at its end. Files whose back end cannot seek exactly (or at all) play
// from a converted copy, whose timeline is the transcription's own.
//
// A back end that drops the seek or stops moving does not leave the player
// "playing" in silence: an excerpt whose position has not been on its stretch
// for startBoundMs (from the start issued to the back end on), or stands still
// for stallBoundMs, is stopped.
class SegmentAudioPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // Why the last excerpt did not play ("No sound output device was found."),
    // for the screen to say; empty while nothing went wrong.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    using BackendFactory = std::function<std::unique_ptr<ExcerptBackend>()>;

    static constexpr int startBoundMs = 1000;
    static constexpr int stallBoundMs = 2000;

    // With Qt's media player.
    explicit SegmentAudioPlayer(QObject *parent = nullptr);
    SegmentAudioPlayer(BackendFactory factory, QObject *parent = nullptr);
    ~SegmentAudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    QString problem() const { return m_problem; }

    // Plays from the segment's start to its end (times in ticks), loading
    // the file first when it is not the one loaded. A file that cannot be
    // opened stays silent; isPlaying turns on all the same.
    Q_INVOKABLE void playExcerpt(const QUrl &url, qint64 startTicks, qint64 endTicks);
    void playExcerpt(const QUrl &url, const Segment &segment) { playExcerpt(url, segment.startTime, segment.endTime); }
    // No file: nothing. Playing: pause. Otherwise: play the excerpt from its start.
    Q_INVOKABLE void togglePlayback(const QUrl &url, qint64 startTicks, qint64 endTicks);
    void togglePlayback(const QUrl &url, const Segment &segment)
    {
        togglePlayback(url, segment.startTime, segment.endTime);
    }
    Q_INVOKABLE void stopPlayback();
    // Starts making the converted copy a file will play from, if it needs one,
    // so that its first excerpt starts sooner.
    void prepare(const QUrl &url);

    // Whether files of this kind play from a converted copy.
    static bool playsFromCopy(const QUrl &url);

    // What tests look at: the file the player was made for, what it actually
    // plays (a converted copy for some formats), and the position in ms.
    QUrl loadedUrl() const { return m_loadedUrl; }
    QUrl playedSource() const;
    qint64 position() const;
    // The back end, once one was made.
    ExcerptBackend *backend() const { return m_backend.get(); }

Q_SIGNALS:
    void isPlayingChanged();
    void problemChanged();

private:
    struct Excerpt {
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    // A new back end for the file, playing a converted copy when needed.
    void load(const QUrl &url, bool fromCopy);
    PlayableCopy *copyOf(const QString &sourcePath);
    void copyFinished(PlayableCopy *copy);
    void backendFailed(bool unknownFormat, const QString &message);
    void backendEnded();
    void tryStart();
    void checkEnd();
    void watch();
    void giveUp(const char *why);
    void setPlaying(bool playing);
    void setProblem(const QString &problem);

    BackendFactory m_factory;
    std::unique_ptr<ExcerptBackend> m_backend;
    QUrl m_loadedUrl;
    bool m_playsCopy = false;
    // Copies made for this player's files, kept while it lives.
    std::map<QString, std::unique_ptr<PlayableCopy>> m_copies;
    std::optional<Excerpt> m_excerpt;
    // Play was asked for but the media cannot be sought in yet.
    bool m_startPending = false;
    bool m_isPlaying = false;
    QString m_problem;
    QTimer m_endTimer;

    // The watch over a started excerpt.
    QTimer m_watchdog;
    QElapsedTimer m_sinceOnCourse;
    QElapsedTimer m_sinceMove;
    qint64 m_lastPosition = -1;
};
