/*
 * Resolves a host name to socket addresses with a bounded wait. The callable from
 * SystemHostResolver first tries the text as a numeric address and answers on the spot; otherwise
 * it starts a detached thread that runs getaddrinfo, stores the answer under the mutex and then
 * signals an eventfd. The caller polls that eventfd beside the stop descriptor and turns the way
 * the wait ended into an outcome. The two threads meet only in the shared LookUp, so a caller that
 * gives up can return while the look-up goes on.
 */
#include "serial/transport/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the helper thread and the waiting caller share; whoever leaves last frees it. The
// helper writes `done` when the result is in, so that the caller can poll it beside the stop.
struct LookUp {
    LookUp() : done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~LookUp() {
        if (done >= 0) {
            close(done);
        }
    }
    LookUp(const LookUp&) = delete;
    LookUp& operator=(const LookUp&) = delete;

    const int done;
    std::mutex mutex;
    bool finished = false;
    ResolvedHost result;
};

enum class Waited { Finished, TimedOut, Stopped };

// Waits for the look-up's end, the bound or the stop, whichever comes first.
Waited AwaitLookUp(const LookUp& lookUp, std::chrono::milliseconds bound, int stopDescriptor) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
        // Rounded up, so that a remainder of 0.4 ms polls for 1 ms; cut down to 0 it would spin
        // until the deadline. Taken anew on each pass, so an interrupted poll does not extend the
        // bound.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // poll skips a negative descriptor and leaves its revents 0, so a stopDescriptor of -1
        // cannot end the wait.
        pollfd watched[2] = {{lookUp.done, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        const int ready = poll(watched, 2, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Looked at first: when both are readable at once, the stop wins over a finished look-up.
        if (ready > 0 && watched[1].revents != 0) {
            return Waited::Stopped;
        }
        if (ready > 0 && watched[0].revents != 0) {
            return Waited::Finished;
        }
        if (ready <= 0 && left.count() <= 0) {
            return Waited::TimedOut;
        }
        if (ready < 0) {
            return Waited::TimedOut;
        }
    }
}

ResolvedHost RunGetAddrInfo(const std::string& host, std::uint16_t tcpPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo lists an address once per type, and the result would hold
    // duplicates.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(tcpPort);
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    ResolvedHost result;
    if (status != 0) {
        // A temporary failure such as EAI_AGAIN becomes Failed, since it does not tell whether the
        // name exists.
        result.outcome = (status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL)
                             ? ResolvedHost::Outcome::UnknownHost
                             : ResolvedHost::Outcome::Failed;
        result.error = gai_strerror(status);
        return result;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr,
                    std::min<std::size_t>(entry->ai_addrlen, sizeof address));
        result.addresses.push_back(address);
    }
    freeaddrinfo(list);
    result.outcome = result.addresses.empty() ? ResolvedHost::Outcome::UnknownHost
                                              : ResolvedHost::Outcome::Found;
    return result;
}

}  // namespace

bool NumericHostAddress(const std::string& host, std::uint16_t tcpPort, sockaddr_storage& out) {
    out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    // inet_pton returns 1 only for a complete address text; a name, or a short form such as 127.1,
    // fails both attempts and goes to getaddrinfo.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(tcpPort);
        return true;
    }
    out = {};
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(tcpPort);
        return true;
    }
    return false;
}

HostResolver SystemHostResolver() {
    return [](const std::string& host, std::uint16_t tcpPort, std::chrono::milliseconds bound,
              int stopDescriptor) -> ResolvedHost {
        ResolvedHost result;
        sockaddr_storage numeric{};
        if (NumericHostAddress(host, tcpPort, numeric)) {
            result.outcome = ResolvedHost::Outcome::Found;
            result.addresses.push_back(numeric);
            return result;
        }
        auto lookUp = std::make_shared<LookUp>();
        if (lookUp->done < 0) {
            result.error = std::strerror(errno);
            return result;
        }
        try {
            // host is copied into the lambda, since the caller's string may be gone before an
            // abandoned look-up ends. The copied shared_ptr keeps the eventfd open for the late
            // write.
            std::thread([lookUp, host, tcpPort] {
                ResolvedHost found = RunGetAddrInfo(host, tcpPort);
                // Locked only after getaddrinfo has returned, so the mutex is never held during
                // the slow part.
                std::lock_guard hold(lookUp->mutex);
                lookUp->result = std::move(found);
                lookUp->finished = true;
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = write(lookUp->done, &one, sizeof one);
            }).detach();
        } catch (const std::system_error& error) {
            result.error = error.what();
            return result;
        }
        switch (AwaitLookUp(*lookUp, bound, stopDescriptor)) {
            case Waited::Finished:
                break;
            case Waited::TimedOut:
                result.outcome = ResolvedHost::Outcome::NoAnswer;
                return result;
            case Waited::Stopped:
                result.outcome = ResolvedHost::Outcome::Stopped;
                return result;
        }
        std::lock_guard hold(lookUp->mutex);
        return lookUp->result;
    };
}
