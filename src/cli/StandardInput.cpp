#include "StandardInput.h"

#include <QIODevice>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

StandardInput::StandardInput(QObject *parent, int fd) : QObject(parent), m_fd(fd)
{
}

StandardInput::~StandardInput()
{
    delete m_notifier;
    if (m_fd != STDIN_FILENO && m_fd >= 0)
        ::close(m_fd);
}

bool StandardInput::isTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

void StandardInput::readInto(QIODevice *sink, qint64 limit)
{
    m_sink = sink;
    m_limit = limit;
    struct stat attributes {};
    if (::fstat(m_fd, &attributes) == 0 && S_ISREG(attributes.st_mode)) {
        // After the caller has connected to finished().
        QMetaObject::invokeMethod(this, &StandardInput::readFilePiece, Qt::QueuedConnection);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    // Readable means one read does not wait, whatever else is true of the pipe or terminal.
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
}

void StandardInput::readFilePiece()
{
    // Sixteen reads a turn: quick on a file, and a signal is seen within milliseconds.
    for (int i = 0; i < 16; ++i) {
        if (!readSome())
            return;
    }
    QMetaObject::invokeMethod(this, &StandardInput::readFilePiece, Qt::QueuedConnection);
}

bool StandardInput::readSome()
{
    char buffer[1 << 16];
    const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
    if (length < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (length < 0) {
        end(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (length == 0) {
        end(QString());
        return false;
    }
    if (m_bytesRead + length > m_limit) {
        m_exceeded = true;
        end(QString());
        return false;
    }
    if (m_sink->write(buffer, length) != length) {
        end(m_sink->errorString());
        return false;
    }
    m_bytesRead += length;
    return true;
}

void StandardInput::end(const QString &error)
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT finished(error);
}
