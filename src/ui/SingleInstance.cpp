#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/Log.h"
#include "model/TemporaryFolder.h"

namespace {

// How long a later program waits for the first to answer. The first may be
// loading its model on the main thread when the later one starts.
constexpr int kAnswerTimeoutMs = 10000;
constexpr int kRetryMs = 20;
// sockaddr_un holds 108 bytes with the terminating zero.
constexpr qsizetype kMaximumSocketPathBytes = 107;

// The first instance's greeting, sent when it accepts a connection; the
// message, one encoded file URL a line ended by an empty line; its answer.
constexpr char kReady[] = "ready\n";
constexpr char kTaken[] = "ok";

// The user behind the other end of a connected local socket.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// The folder, made when missing, if it is a folder (not a link) of this user
// that nobody else may enter.
bool isPrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // The user's own folder, left open by an earlier umask: closed now.
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

QStringList candidateFolders()
{
    QStringList candidates;
    // This process's own folder stands in for a missing runtime folder (see
    // TemporaryFolder::provideRuntimeFolder): a later instance would not know it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && runtime != TemporaryFolder::path())
        candidates.append(QDir(runtime).filePath(QStringLiteral("parlune")));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache))
        candidates.append(QDir(cache).filePath(QStringLiteral("parlune-instance")));
    // Where the others' paths are too long for a socket; its owner and mode
    // are checked like the others'.
    candidates.append(QDir(QDir::tempPath()).filePath(QStringLiteral(".parlune-instance-%1").arg(::geteuid())));
    return candidates;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

std::optional<QString> SingleInstance::privateFolder()
{
    for (const QString &candidate : candidateFolders()) {
        if (QFile::encodeName(socketPath(candidate)).size() > kMaximumSocketPathBytes)
            continue;
        if (isPrivateFolder(candidate))
            return candidate;
        qCWarning(lcMain, "The instance folder %s is not this user's own: not used",
                  qUtf8Printable(Log::privateValue(candidate)));
    }
    return std::nullopt;
}

QString SingleInstance::socketPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("socket"));
}

SingleInstance::Claim SingleInstance::claim(const QList<QUrl> &files)
{
    const std::optional<QString> folder = privateFolder();
    if (!folder)
        return Claim::alone;
    const QByteArray lockPath = QFile::encodeName(QDir(*folder).filePath(QStringLiteral("lock")));
    m_lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0) {
        qCCritical(lcMain, "Cannot open the instance lock: %s", std::strerror(errno));
        return Claim::alone;
    }
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    for (;;) {
        // Held for as long as this process lives: the first instance is the one that holds it.
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
            return listen(*folder) ? Claim::first : Claim::alone;
        bool answered = false;
        if (handOver(*folder, files, &answered))
            return Claim::handedOver;
        if (answered || deadline.hasExpired())
            return Claim::unanswered;
        // The holder is still starting (or just ended): its socket comes in a moment.
        QThread::msleep(kRetryMs);
    }
}

// One attempt; `answered` tells whether a first instance was reached at all.
bool SingleInstance::handOver(const QString &folder, const QList<QUrl> &files, bool *answered)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(folder));
    if (!socket.waitForConnected(kRetryMs))
        return false;
    *answered = true;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCCritical(lcMain, "The instance socket belongs to another user: nothing handed over");
        return false;
    }
    // Nothing is sent to a first instance that does not answer: it cannot add
    // the files after this program has given up.
    QByteArray greeting;
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (greeting.size() < qsizetype(sizeof kReady - 1) && socket.waitForReadyRead(int(deadline.remainingTime())))
        greeting += socket.readAll();
    if (greeting != kReady)
        return false;
    QByteArray message;
    for (const QUrl &file : files)
        message += file.toEncoded() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))
        || !socket.waitForReadyRead(int(deadline.remainingTime())))
        return false;
    return socket.readAll().startsWith(kTaken);
}

bool SingleInstance::listen(const QString &folder)
{
    // This process holds the lock: whatever lies at the socket's place was
    // left by an instance that ended.
    const QString path = socketPath(folder);
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(path))
        return true;
    qCCritical(lcMain, "Cannot listen for later instances: %s", qUtf8Printable(m_server.errorString()));
    return false;
}

void SingleInstance::accept(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        return;
    }
    m_buffers.insert(socket, {});
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    socket->write(kReady);
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    const auto found = m_buffers.find(socket);
    if (found == m_buffers.end())
        return;
    QByteArray &buffer = *found;
    // The end is looked for in what came now (and the line break before it):
    // each byte is read once, however the message arrives.
    const qsizetype from = std::max<qsizetype>(0, buffer.size() - 1);
    buffer += socket->readAll();
    if (buffer.size() > maximumMessageBytes) {
        qCWarning(lcMain, "A later instance sent more than %lld bytes: dropped", qlonglong(maximumMessageBytes));
        m_buffers.erase(found);
        socket->abort();
        return;
    }
    const qsizetype end = buffer.startsWith('\n') ? 0 : buffer.indexOf("\n\n", from);
    if (end < 0)
        return;
    QList<QUrl> files;
    for (const QByteArray &line : buffer.left(end).split('\n')) {
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    m_buffers.erase(found);
    socket->write(kTaken);
    socket->disconnectFromServer();
    Q_EMIT activated(files);
}
