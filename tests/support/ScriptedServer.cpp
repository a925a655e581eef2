/*
 * Listens on a loopback port and serves one client at a time from a background thread: Run
 * accepts, Serve picks the scripted behaviour, and the connection is closed when that returns. In
 * the relay, client bytes go through CServerTelnet, which splits them into data for the line and
 * replies for the client; bytes from the line go back with telnet escaping. The destructor writes
 * to the eventfd stop_, which nobody reads, so it stays readable and ends first the client's loop
 * and then Run's.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

constexpr std::uint8_t kIac = 255;
// The four verbs run from 251 to 254 without a gap, which lets the parser test for them as a
// range.
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kComPortOption = 44;
constexpr std::uint8_t kSetBaudRate = 1;
// RFC 2217 numbers a server's answer 100 above the client's command, so SET-BAUDRATE, 1, is
// answered as 101.
constexpr std::uint8_t kServerAnswerOffset = 100;
constexpr int kPollSliceMs = 100;

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error return; SIGPIPE would end
        // the whole test process.
        const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Doubles each 255 so that the client does not take it for a command: 01 FF 02 goes out as 01 FF
// FF 02. Appends to `out` without clearing it.
void Escape(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == kIac) {
            out.push_back(kIac);
        }
    }
}

// The server's side of the telnet conversation: options agreed once each, COM-PORT-OPTION
// commands answered as the script says, data bytes unescaped for the line.
class CServerTelnet {
public:
    explicit CServerTelnet(const CScriptedServer::Script& script) : script_(script) {}

    // The parser's state lives in members, so a command cut in two by the network is finished by
    // the next call.
    void Feed(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies) {
        for (std::size_t i = 0; i < length; ++i) {
            Take(bytes[i], data, replies);
        }
    }

private:
    enum class Parse { Data, Iac, Verb, Sub, SubIac };

    void Take(std::uint8_t byte, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies) {
        switch (parse_) {
            case Parse::Data:
                if (byte == kIac) {
                    parse_ = Parse::Iac;
                } else {
                    data.push_back(byte);
                }
                return;
            case Parse::Iac:
                // A doubled 255 stands for one data byte of that value.
                if (byte == kIac) {
                    data.push_back(kIac);
                    parse_ = Parse::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    verb_ = byte;
                    parse_ = Parse::Verb;
                } else if (byte == kSb) {
                    sub_.clear();
                    parse_ = Parse::Sub;
                } else {
                    // Other commands, such as NOP, are two bytes long and are dropped here.
                    parse_ = Parse::Data;
                }
                return;
            case Parse::Verb:
                Answer(verb_, byte, replies);
                parse_ = Parse::Data;
                return;
            case Parse::Sub:
                if (byte == kIac) {
                    parse_ = Parse::SubIac;
                } else {
                    sub_.push_back(byte);
                }
                return;
            case Parse::SubIac:
                if (byte == kSe) {
                    OnSubnegotiation(replies);
                    parse_ = Parse::Data;
                } else {
                    // Inside a subnegotiation, a byte after 255 other than SE is payload, so a
                    // doubled 255 is stored once.
                    sub_.push_back(byte);
                    parse_ = Parse::Sub;
                }
                return;
        }
    }

    void Answer(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies) {
        // Besides COM-PORT-OPTION, the server agrees to binary transmission (0) and
        // suppress-go-ahead (3).
        const bool known = option == 0 || option == 3 || option == kComPortOption;
        std::uint8_t answer = 0;
        if (verb == kWill) {
            answer = known ? kDo : kDont;
        } else if (verb == kDo) {
            // COM-PORT-OPTION is accepted only in one direction: a client's WILL gets DO, but its
            // DO gets WONT.
            answer = known && option != kComPortOption ? kWill : kWont;
        } else {
            return;
        }
        // One number for each pair of answer and option, for example DO for option 44: 253 * 256 +
        // 44 = 64812. An answer already given is not repeated, which keeps two ends from
        // confirming each other endlessly.
        const int key = answer * 256 + option;
        if (answered_.insert(key).second) {
            replies.insert(replies.end(), {kIac, answer, option});
        }
    }

    void OnSubnegotiation(std::vector<std::uint8_t>& replies) {
        // The option, the command and at least one value byte are needed.
        if (sub_.size() < 3 || sub_[0] != kComPortOption) {
            return;
        }
        const std::uint8_t command = sub_[1];
        std::vector<std::uint8_t> value(sub_.begin() + 2, sub_.end());
        if (command == kSetBaudRate && value.size() == 4) {
            // The speed comes with its high byte first: 00 01 C2 00 is 115200.
            const std::uint32_t speed = (std::uint32_t{value[0]} << 24) |
                                        (std::uint32_t{value[1]} << 16) |
                                        (std::uint32_t{value[2]} << 8) | value[3];
            if (script_.unconfirmedSpeeds.count(speed) != 0) {
                // With no substitute speed the request is dropped, and the client is left waiting
                // for its confirmation.
                if (script_.answerInstead == 0) {
                    return;
                }
                const std::uint32_t other = script_.answerInstead;
                value = {static_cast<std::uint8_t>(other >> 24),
                         static_cast<std::uint8_t>(other >> 16),
                         static_cast<std::uint8_t>(other >> 8), static_cast<std::uint8_t>(other)};
            }
        }
        // Every other command is confirmed with the value the client sent. Nothing is applied to
        // the line itself, so a new speed is only acknowledged.
        replies.insert(replies.end(), {kIac, kSb, kComPortOption,
                                       static_cast<std::uint8_t>(command + kServerAnswerOffset)});
        Escape(value.data(), value.size(), replies);
        replies.insert(replies.end(), {kIac, kSe});
    }

    // A reference, not a copy: the script must outlive this object. Relay passes the server's own
    // member.
    const CScriptedServer::Script& script_;
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    std::set<int> answered_;
};

}  // namespace

CScriptedServer::CScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one; getsockname then puts it into `address`
    // for port_.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || stop_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the scripted server could not listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because Run uses the listener and the eventfd at once.
    thread_ = std::thread(&CScriptedServer::Run, this);
}

CScriptedServer::~CScriptedServer() {
    // Stop, join, then close: the thread may be polling these descriptors until the join returns.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(listener_);
    ::close(stop_);
}

std::string CScriptedServer::Rfc2217Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

void CScriptedServer::Run() {
    for (;;) {
        // Built anew each turn, so after an interrupted poll both revents are 0 and the loop
        // simply goes round.
        pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (entries[1].revents != 0) {
            return;
        }
        if (entries[0].revents == 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Counted before serving, so Accepted() includes the client being served. Others wait in
        // the listener's queue until Serve returns.
        ++accepted_;
        Serve(client);
        ::close(client);
    }
}

void CScriptedServer::Serve(int client) {
    switch (script_.behaviour) {
        case Behaviour::Silent: {
            // Reads what comes and says nothing, until the client goes or the server stops.
            for (;;) {
                // The stop is polled beside the client, so the destructor need not wait for the
                // client to leave.
                pollfd entries[2] = {{client, POLLIN, 0}, {stop_, POLLIN, 0}};
                if (::poll(entries, 2, kPollSliceMs) < 0 && errno != EINTR) {
                    return;
                }
                if (entries[1].revents != 0) {
                    return;
                }
                if (entries[0].revents != 0) {
                    std::uint8_t dropped[512];
                    if (::recv(client, dropped, sizeof dropped, 0) <= 0) {
                        return;
                    }
                }
            }
        }
        case Behaviour::Flood:
            Flood(client);
            return;
        case Behaviour::Rfc2217Relay:
            Relay(client);
            return;
    }
}

void CScriptedServer::Flood(int client) {
    std::vector<std::uint8_t> chunk;
    // Adds whole copies until 4096 bytes are reached: a 3-byte pattern is added 1366 times and
    // gives 4098. The pattern must hold at least one byte for this loop to end.
    while (chunk.size() < 4096) {
        chunk.insert(chunk.end(), script_.flood.begin(), script_.flood.end());
    }
    for (;;) {
        pollfd entries[2] = {{client, POLLOUT | POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(entries, 2, kPollSliceMs) < 0 && errno != EINTR) {
            return;
        }
        if (entries[1].revents != 0 || (entries[0].revents & (POLLHUP | POLLERR)) != 0) {
            return;
        }
        // What the client sends is thrown away; a result of 0 means that it has closed its side.
        if ((entries[0].revents & POLLIN) != 0) {
            std::uint8_t dropped[512];
            if (::recv(client, dropped, sizeof dropped, MSG_DONTWAIT) == 0) {
                return;
            }
        }
        // A full socket buffer is no error: EAGAIN leads back to poll, which waits until the
        // client has read some more.
        if ((entries[0].revents & POLLOUT) != 0 &&
            ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

void CScriptedServer::Relay(int client) {
    const int line = ::open(script_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) {
        return;
    }
    // Raw mode keeps the terminal from echoing or translating bytes, which would corrupt binary
    // frames.
    termios settings{};
    if (::tcgetattr(line, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(line, TCSANOW, &settings);
    }
    // New for each connection, so a later client negotiates its options from the start.
    CServerTelnet telnet(script_);
    for (;;) {
        pollfd entries[3] = {{client, POLLIN, 0}, {line, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(entries, 3, kPollSliceMs) < 0 && errno != EINTR) {
            break;
        }
        if (entries[2].revents != 0) {
            break;
        }
        std::uint8_t buffer[4096];
        if (entries[0].revents != 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            std::vector<std::uint8_t> data;
            std::vector<std::uint8_t> replies;
            // One read can yield both kinds of output: data for the line and replies for the
            // client.
            telnet.Feed(buffer, static_cast<std::size_t>(got), data, replies);
            if (!data.empty()) {
                [[maybe_unused]] const ssize_t wrote = ::write(line, data.data(), data.size());
            }
            if (!replies.empty() && !SendAll(client, replies)) {
                break;
            }
        }
        // A hang-up ends the relay only when no input is pending, so the last bytes from the line
        // are still passed on.
        if ((entries[1].revents & POLLIN) == 0 && (entries[1].revents & POLLHUP) != 0) {
            break;  // the receiver's line has gone
        }
        if ((entries[1].revents & POLLIN) != 0) {
            const ssize_t got = ::read(line, buffer, sizeof buffer);
            if (got > 0) {
                std::vector<std::uint8_t> wire;
                Escape(buffer, static_cast<std::size_t>(got), wire);
                if (!SendAll(client, wire)) {
                    break;
                }
            }
        }
    }
    ::close(line);
}
