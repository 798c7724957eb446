#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// What the excerpt player needs of a media back end: load a file, seek in it,
// play and pause, and say where it is. MediaPlayerBackend is Qt's media player;
// tests put in back ends that drop a seek or freeze.
class ExcerptBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setSource(const QUrl &url) = 0;
    virtual QUrl source() const = 0;
    // Loaded far enough that a seek is not dropped.
    virtual bool canSeek() const = 0;
    virtual bool isPlaying() const = 0;
    // Milliseconds from the start of the media.
    virtual qint64 position() const = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void canSeekChanged();
    void positionChanged(qint64 ms);
    // Played to the end of the media.
    void ended();
    // The media could not be played, or plays where nobody hears it (no
    // sound device); `unknownFormat` when the back end has no demuxer or
    // decoder for it (a converted copy may still play).
    void failed(bool unknownFormat, const QString &message);
};
