#include "PeerConnection.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// The port and printed address of a socket address; port -1 for other families.
std::pair<std::string, int> describe(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        return {text, ntohs(ipv4->sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
        return {text, ntohs(ipv6->sin6_port)};
    }
    return {{}, -1};
}

// This process's open sockets.
QList<int> sockets()
{
    QList<int> found;
    const QStringList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : descriptors) {
        bool ok = false;
        const int descriptor = name.toInt(&ok);
        struct stat status {};
        if (ok && fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode))
            found.append(descriptor);
    }
    return found;
}

} // namespace

PeerConnection PeerConnection::listening(int localPort)
{
    PeerConnection connection;
    for (const int descriptor : sockets()) {
        int accepting = 0;
        socklen_t length = sizeof accepting;
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting != 0
            && getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) == 0
            && describe(local).second == localPort) {
            connection.m_socket = descriptor;
            break;
        }
    }
    return connection;
}

void PeerConnection::setBacklog(int connections) const
{
    // listen() again on a listening socket sets its backlog anew.
    if (m_socket >= 0)
        listen(m_socket, connections);
}

PeerConnection::PeerConnection(const std::string &remoteAddress, int remotePort, int localPort)
{
    for (const int descriptor : sockets()) {
        sockaddr_storage peer{};
        sockaddr_storage local{};
        socklen_t peerLength = sizeof peer;
        socklen_t localLength = sizeof local;
        if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
            || getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) != 0)
            continue;
        if (describe(peer) == std::pair(remoteAddress, remotePort) && describe(local).second == localPort) {
            m_socket = descriptor;
            return;
        }
    }
}

bool PeerConnection::isClosed() const
{
    if (m_socket < 0)
        return false;
    pollfd watched{m_socket, POLLRDHUP, 0};
    if (poll(&watched, 1, 0) <= 0)
        return false;
    return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void PeerConnection::shutDownReading() const
{
    if (m_socket >= 0)
        shutdown(m_socket, SHUT_RD);
}
