#pragma once

#include <string>

// The socket of a request's client, found by its addresses, so that a
// handler can tell while it waits whether the client has gone (the HTTP
// library hands handlers no socket).
class PeerConnection {
public:
    // The socket of this process connected from the remote address and port
    // to the local port; none (-1) when no such socket is open.
    PeerConnection(const std::string &remoteAddress, int remotePort, int localPort);

    // The listening socket of this process on the local port; none (-1) when there is none.
    static PeerConnection listening(int localPort);

    bool isFound() const { return m_socket >= 0; }
    // Lets the listening socket hold this many connections not yet accepted.
    void setBacklog(int connections) const;
    // The client closed or reset the connection. Data sent ahead (a next
    // request) does not count.
    bool isClosed() const;
    // Ends the reading side: a read waiting on the client returns at once,
    // while a reply can still be sent.
    void shutDownReading() const;

private:
    PeerConnection() = default;

    int m_socket = -1;
};
