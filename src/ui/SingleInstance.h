#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalSocket;

// One window per user: the first program started listens on a local socket;
// a later one hands its files to it and ends.
//
// The socket and a lock file lie in a folder that only the user can enter
// (the runtime folder's "parlune", else "parlune-instance" in the user's
// cache folder), checked to be the user's own and closed to others: in a
// shared folder another user could listen first and receive the names. The
// first instance is the one that holds the lock (flock), which goes with its
// process however it ends: two programs started at once never both listen.
// Each end checks the other's user (SO_PEERCRED) before it reads or sends.
//
// A later program sends its files only once the first has said it is ready:
// a first instance that is stopped or hangs never gets them late, after the
// later one has given up, and no second window opens with them meanwhile.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        first, // this program holds the lock and listens: it opens the window
        handedOver, // the first instance took the files
        unanswered, // the first instance holds the lock but does not answer
        alone // no private folder or socket: this program runs on its own
    };
    // Takes the first instance's place, or hands the files to the program
    // that holds it.
    Claim claim(const QList<QUrl> &files);

    // The folder of the lock and the socket for this user; nullopt, with the
    // reason logged, when it is missing and cannot be made or is not the
    // user's own and closed to others.
    static std::optional<QString> privateFolder();
    // Its socket's path, wherever the folder is.
    static QString socketPath(const QString &folder);

    // The most a later instance may send: a message beyond it is dropped.
    static constexpr qsizetype maximumMessageBytes = 16 << 20;

Q_SIGNALS:
    // A later instance was started, with these files (possibly none).
    void activated(const QList<QUrl> &files);

private:
    bool listen(const QString &folder);
    bool handOver(const QString &folder, const QList<QUrl> &files, bool *answered);
    void accept(QLocalSocket *socket);
    void readFrom(QLocalSocket *socket);

    QLocalServer m_server;
    int m_lock = -1;
    // What each connection has sent so far.
    QHash<QLocalSocket *, QByteArray> m_buffers;
};
