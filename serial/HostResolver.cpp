/*
 * Turns a host name and port into socket addresses within a time limit. The resolver that
 * SystemHostResolver returns first tries the text as a numeric address, which needs no look-up.
 * Otherwise a detached thread runs getaddrinfo, which takes no time limit, and the caller waits on
 * a shared LookUp for at most the given bound.
 */
#include "serial/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the helper thread and the waiting caller share; whoever leaves last frees it.
struct LookUp {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    ResolvedHost result;
};

ResolvedHost RunGetAddrInfo(const std::string& host, std::uint16_t tcpPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(tcpPort);
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    ResolvedHost result;
    if (status != 0) {
        // These codes are taken as the host being unknown; others, such as EAI_AGAIN, become
        // Failed.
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
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(tcpPort);
        return true;
    }
    // The same storage is filled as IPv6 next, so it is cleared of anything the IPv4 attempt left.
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
    return [](const std::string& host, std::uint16_t tcpPort,
              std::chrono::milliseconds bound) -> ResolvedHost {
        ResolvedHost result;
        sockaddr_storage numeric{};
        if (NumericHostAddress(host, tcpPort, numeric)) {
            result.outcome = ResolvedHost::Outcome::Found;
            result.addresses.push_back(numeric);
            return result;
        }
        auto lookUp = std::make_shared<LookUp>();
        try {
            // Everything is captured by value because the thread may outlive this call: host
            // refers to the caller's string, and the copy of lookUp keeps the shared result alive.
            std::thread([lookUp, host, tcpPort] {
                // Runs before the mutex is taken; held during the look-up, it would keep wait_for
                // from returning at the bound.
                ResolvedHost found = RunGetAddrInfo(host, tcpPort);
                std::lock_guard hold(lookUp->mutex);
                lookUp->result = std::move(found);
                lookUp->finished = true;
                lookUp->done.notify_all();
            }).detach();
        } catch (const std::system_error& error) {
            result.error = error.what();
            return result;
        }
        std::unique_lock hold(lookUp->mutex);
        // The predicate also catches a look-up that finished before the wait began. After NoAnswer
        // the thread runs on until getaddrinfo returns, and its late result is dropped with the
        // last reference.
        if (!lookUp->done.wait_for(hold, bound, [&] { return lookUp->finished; })) {
            result.outcome = ResolvedHost::Outcome::NoAnswer;
            return result;
        }
        return lookUp->result;
    };
}
