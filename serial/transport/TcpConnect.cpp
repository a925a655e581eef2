/*
 * Looks up a host and tries its addresses in turn until one accepts a TCP connection. The lookup
 * and the connecting each have their own bound, and the stop descriptor can end either. On success
 * the caller gets an open, non-blocking socket that it must close; otherwise it gets -1, with the
 * reason in result.
 */
#include "serial/transport/TcpConnect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/transport/StoppableWait.h"

namespace {

using Clock = std::chrono::steady_clock;

socklen_t AddressLength(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

long long Milliseconds(std::chrono::milliseconds bound) {
    return static_cast<long long>(bound.count());
}

}  // namespace

int ConnectToServer(const PortAddress& address, const NetworkOptions& options,
                    SerialOpenResult& result) {
    const int stopDescriptor = options.stopDescriptor;
    const NetworkBounds& bounds = options.bounds;
    const ResolvedHost host =
        options.resolver(address.host(), address.tcpPort(), bounds.lookUp, stopDescriptor);
    switch (host.outcome) {
        case ResolvedHost::Outcome::Found:
            break;
        case ResolvedHost::Outcome::Stopped:
            result.remoteFault = RemoteFault::Stopped;
            return -1;
        case ResolvedHost::Outcome::UnknownHost:
            result.remoteFault = RemoteFault::UnknownHost;
            result.remoteDetail = host.error;
            return -1;
        case ResolvedHost::Outcome::NoAnswer:
            result.remoteFault = RemoteFault::NoAnswer;
            result.remoteStep = RemoteStep::LookUp;
            result.remoteBoundMs = Milliseconds(bounds.lookUp);
            return -1;
        case ResolvedHost::Outcome::Failed:
            result.remoteFault = RemoteFault::Failed;
            result.remoteDetail = "the host name could not be looked up: " + host.error;
            return -1;
    }
    // One deadline covers all addresses: with a bound of 3000 ms, an address that is refused after
    // 1000 ms leaves 2000 ms for the next.
    const Clock::time_point deadline = Clock::now() + bounds.connect;
    // This start value decides the outcome for an empty address list, which is then reported as no
    // answer.
    int lastError = ETIMEDOUT;
    for (const sockaddr_storage& candidate : host.addresses) {
        const int fd = ::socket(candidate.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&candidate),
                      AddressLength(candidate)) != 0) {
            error = errno;
        }
        // The socket does not block, so a connect normally goes on in the background, and the
        // socket turns writable when it has succeeded or failed.
        if (error == EINPROGRESS) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const WaitOutcome ready = WaitOrStop(fd, POLLOUT, left, stopDescriptor);
            socklen_t length = sizeof error;
            if (ready == WaitOutcome::Stopped) {
                ::close(fd);
                result.remoteFault = RemoteFault::Stopped;
                return -1;
            }
            // Writable does not yet mean connected: SO_ERROR replaces EINPROGRESS with the real
            // outcome, 0 for a connection. A failed poll is treated like a time-out and so ends
            // the loop too.
            if (ready != WaitOutcome::Ready) {
                error = ETIMEDOUT;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
        if (error == 0) {
            const int on = 1;
            // A block must leave at once, not wait for the acknowledgement of the one before.
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        lastError = error;
        if (error == ETIMEDOUT) {
            break;  // the bound is spent for every address
        }
    }
    // Only the last address tried decides the report: a refusal followed by an unreachable address
    // comes out as Failed, not Refused.
    if (lastError == ECONNREFUSED) {
        result.remoteFault = RemoteFault::Refused;
    } else if (lastError == ETIMEDOUT) {
        result.remoteFault = RemoteFault::NoAnswer;
        result.remoteStep = RemoteStep::Connect;
        result.remoteBoundMs = Milliseconds(bounds.connect);
    } else {
        result.remoteFault = RemoteFault::Failed;
        result.openError = lastError;
        result.remoteDetail = std::strerror(lastError);
    }
    return -1;
}
