#pragma once

#include <QObject>
#include <QString>

class QIODevice;
class QSocketNotifier;

// Standard input (or a list's file, which may be a FIFO) read to its end on
// the event loop, a piece at a time, so that a signal still ends the run
// while a slow producer (a download, a live recording) writes, and an endless
// one (/dev/zero) ends at a limit.
class StandardInput : public QObject {
    Q_OBJECT

public:
    // Reads `fd`, which it closes when it goes unless it is standard input.
    explicit StandardInput(QObject *parent = nullptr, int fd = 0);
    ~StandardInput() override;

    // Starts copying the input into `sink`, which must outlive the reading,
    // until its end or `limit` bytes; finished() tells when it ended.
    void readInto(QIODevice *sink, qint64 limit);
    qint64 bytesRead() const { return m_bytesRead; }
    // Whether the reading stopped at the limit, with more to come.
    bool exceededLimit() const { return m_exceeded; }

    static bool isTerminal();

Q_SIGNALS:
    // Empty when everything was read; else why not.
    void finished(const QString &error);

private:
    // One read; false once reading has ended.
    bool readSome();
    // A regular file is never waited for: read a piece per turn of the loop.
    void readFilePiece();
    void end(const QString &error);

    int m_fd;
    QIODevice *m_sink = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    qint64 m_limit = 0;
    qint64 m_bytesRead = 0;
    bool m_exceeded = false;
};
