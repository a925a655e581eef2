/*
 * Turns what an operator types into a PortAddress and back into text. Parse tries a COM number
 * first, then a scheme address, then a device path, and the first form that fits decides.
 * ParseRemote splits scheme, host and TCP port and checks each before an address is built. A
 * refused text gives nullopt, with a sentence for the operator in why when the caller passed one.
 */
#include "serial/PortAddress.h"

#include <algorithm>
#include <cctype>

#include "serial/ComRange.h"

namespace {

constexpr std::string_view kSchemeMark = "://";
constexpr std::string_view kRfc2217Scheme = "rfc2217";
constexpr std::string_view kRawTcpScheme = "socket";
// The longest host name DNS allows.
constexpr std::size_t kLongestHostName = 253;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> ComNumberOf(std::string_view text) {
    // Four to six characters leave one to three digits after "com", so the stoi below can neither
    // overflow nor meet an empty text. "COM7" gives 7; "COM07" is refused for its leading zero.
    if (text.size() < 4 || text.size() > 6 || Lower(text.substr(0, 3)) != "com") {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(3);
    if (!Digits(digits) || digits.front() == '0') {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(digits));
    if (number < kLowestComNumber || number > kHighestComNumber) {
        return std::nullopt;
    }
    return number;
}

// Letters, digits, '-' and '.': what a host name may hold. Anything else (a blank, a slash, a
// '@' of a user name) is a typing error, and is never passed on to the resolver.
bool ValidHostName(std::string_view host) {
    return !host.empty() && host.size() <= kLongestHostName && host.front() != '-' &&
           host.front() != '.' && std::all_of(host.begin(), host.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
           });
}

bool ValidIpv6(std::string_view host) {
    return !host.empty() && host.find(':') != std::string_view::npos &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
           });
}

// A null why means the caller wants no reason. On success nothing is written, so an old text in it
// stays.
void Say(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

std::optional<PortAddress> ParseRemote(std::string_view text, std::string* why);

}  // namespace

bool LooksRemote(std::string_view text) {
    const std::size_t mark = text.find(kSchemeMark);
    return mark != std::string_view::npos && mark > 0 &&
           std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(mark),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

PortAddress PortAddress::Com(int number) {
    PortAddress address;
    address.kind_ = Kind::ComNumber;
    address.comNumber_ = number;
    return address;
}

// Stores the parts as given; the checks on host and port are made in ParseRemote before this is
// called.
PortAddress PortAddress::Remote(Kind kind, std::string host, std::uint16_t tcpPort) {
    PortAddress address;
    address.kind_ = kind;
    address.host_ = std::move(host);
    address.tcpPort_ = tcpPort;
    return address;
}

PortAddress PortAddress::DevicePath(std::string path) {
    PortAddress address;
    address.kind_ = Kind::Device;
    address.device_ = std::move(path);
    return address;
}

std::optional<PortAddress> PortAddress::Parse(std::string_view text, std::string* why) {
    if (const std::optional<int> number = ComNumberOf(text)) {
        return Com(*number);
    }
    if (LooksRemote(text)) {
        return ParseRemote(text, why);
    }
    if (!text.empty() && text.front() == '/') {
        return DevicePath(std::string(text));
    }
    // A text that begins like a COM port but failed above, such as "COM0", gets the narrower
    // message.
    if (text.size() >= 3 && Lower(text.substr(0, 3)) == "com") {
        Say(why, "a COM port is COM1 to COM255, written without a leading zero");
    } else {
        Say(why,
            "name a COM port (COM1 to COM255), a device path such as /dev/ttyUSB0, "
            "rfc2217://HOST:PORT or socket://HOST:PORT");
    }
    return std::nullopt;
}

namespace {

std::optional<PortAddress> ParseRemote(std::string_view text, std::string* why) {
    const std::size_t mark = text.find(kSchemeMark);
    const std::string scheme = Lower(text.substr(0, mark));
    if (scheme != kRfc2217Scheme && scheme != kRawTcpScheme) {
        Say(why, "the scheme " + scheme +
                     ":// is not known; write rfc2217://HOST:PORT or socket://HOST:PORT");
        return std::nullopt;
    }
    std::string_view rest = text.substr(mark + kSchemeMark.size());
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // The size test must come before rest[close + 1], which would otherwise be read past the
        // end for "[::1]".
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            Say(why, "an IPv6 address is written in brackets with the port after them, such as " +
                         scheme + "://[::1]:4001");
            return std::nullopt;
        }
        // For "[::1]:4001" close is 4, so the host is the 3 characters from position 1, "::1", and
        // the port starts at position 6, "4001".
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (!ValidIpv6(host)) {
            Say(why, "the address in brackets is not an IPv6 address");
            return std::nullopt;
        }
    } else {
        // Splitting at the last colon leaves any earlier one in the host, where the check below
        // catches it: "::1:4001" gives the host "::1" and the hint about brackets.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            Say(why, "the TCP port is missing; write " + scheme + "://HOST:PORT");
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            Say(why, "an IPv6 address is written in brackets, such as " + scheme + "://[::1]:4001");
            return std::nullopt;
        }
        if (!ValidHostName(host)) {
            Say(why, host.empty() ? "the host is missing; write " + scheme + "://HOST:PORT"
                                  : "the host is not a host name or an IP address");
            return std::nullopt;
        }
    }
    // The order matters: stoi throws on a text without digits and on a number too large for int,
    // so Digits and the length limit go first. Five digits reach at most 99999, which the range
    // test then cuts to 65535. Leading zeros pass within that length, so "00080" is port 80.
    if (!Digits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
        std::stoi(std::string(port)) > 65535) {
        Say(why, "the TCP port must be a number from 1 to 65535");
        return std::nullopt;
    }
    return PortAddress::Remote(
        scheme == kRfc2217Scheme ? PortAddress::Kind::Rfc2217 : PortAddress::Kind::RawTcp,
        std::string(host), static_cast<std::uint16_t>(std::stoi(std::string(port))));
}

}  // namespace

std::string PortAddress::Text() const {
    switch (kind_) {
        case Kind::ComNumber:
            return "COM" + std::to_string(comNumber_);
        case Kind::Device:
            return device_;
        case Kind::Rfc2217:
        case Kind::RawTcp:
            break;
    }
    // Parse stored an IPv6 host without its brackets; they go back on here so that the result can
    // be parsed again.
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return std::string(kind_ == Kind::Rfc2217 ? kRfc2217Scheme : kRawTcpScheme) +
           std::string(kSchemeMark) + host + ":" + std::to_string(tcpPort_);
}
