/*
 * Builds telnet requests and takes apart the server's byte stream, with no socket of its own. Feed
 * runs a state machine one byte at a time and keeps its state between calls, so a sequence may be
 * split across reads at any point. Completed verbs go to OnVerb, which updates the option tables
 * and queues replies; completed subnegotiations go to OnSubnegotiation, which stores the value for
 * LastAnswer. The caller sends what OpeningRequests returns and the replies, and calls
 * ForgetAnswer before a command whose answer it awaits.
 */
#include "serial/transport/TelnetCodec.h"

namespace {

// A subnegotiation longer than this is not one of COM-PORT-OPTION's; it is dropped, so a
// server cannot grow the buffer without end.
constexpr std::size_t kLongestSubnegotiation = 64;

bool WeMayPerform(std::uint8_t option) {
    return option == CTelnetCodec::kBinary || option == CTelnetCodec::kSuppressGoAhead ||
           option == CTelnetCodec::kComPortOption;
}

// COM-PORT-OPTION is missing here because only the client offers it: a server's WILL 44 is
// answered with DONT 44.
bool ServerMayPerform(std::uint8_t option) {
    return option == CTelnetCodec::kBinary || option == CTelnetCodec::kSuppressGoAhead;
}

void Put(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    out.insert(out.end(), {CTelnetCodec::kIac, verb, option});
}

std::vector<std::uint8_t> Subnegotiation(std::uint8_t command,
                                         std::initializer_list<std::uint8_t> value) {
    std::vector<std::uint8_t> out{CTelnetCodec::kIac, CTelnetCodec::kSb,
                                  CTelnetCodec::kComPortOption, command};
    for (const std::uint8_t byte : value) {
        out.push_back(byte);
        // A lone 0xFF in the value would read as the start of a telnet command. Speed 65280 is 00
        // 00 FF 00 and goes out as 00 00 FF FF 00.
        if (byte == CTelnetCodec::kIac) {
            out.push_back(byte);
        }
    }
    out.insert(out.end(), {CTelnetCodec::kIac, CTelnetCodec::kSe});
    return out;
}

}  // namespace

std::vector<std::uint8_t> CTelnetCodec::OpeningRequests() {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        // WantYes marks a request under way, so that OnVerb takes the server's agreement as the
        // answer and does not reply to it.
        us_[option] = State::WantYes;
        him_[option] = State::WantYes;
        Put(out, kWill, option);
        Put(out, kDo, option);
    }
    us_[kComPortOption] = State::WantYes;
    Put(out, kWill, kComPortOption);
    return out;
}

std::vector<std::uint8_t> CTelnetCodec::SetBaudRateCommand(std::uint32_t baudRate) {
    // 115200 is 0x0001C200, so the whole command is 255 250 44 1 0 1 194 0 255 240.
    return Subnegotiation(
        kSetBaudRate,
        {static_cast<std::uint8_t>(baudRate >> 24), static_cast<std::uint8_t>(baudRate >> 16),
         static_cast<std::uint8_t>(baudRate >> 8), static_cast<std::uint8_t>(baudRate)});
}

std::vector<std::uint8_t> CTelnetCodec::SetByteCommand(std::uint8_t command, std::uint8_t value) {
    return Subnegotiation(command, {value});
}

std::uint8_t CTelnetCodec::ParityValue(char parity) {
    switch (parity) {
        case 'N':
            return 1;
        case 'O':
            return 2;
        case 'E':
            return 3;
        case 'M':
            return 4;
        case 'S':
            return 5;
        default:
            // Lower-case letters end here too. In RFC 2217 the value 0 asks for the current parity
            // and sets none.
            return 0;
    }
}

void CTelnetCodec::EscapeData(const std::uint8_t* bytes, std::size_t length,
                              std::vector<std::uint8_t>& out) {
    // Room for one 0xFF in eight bytes, 900 for a block of 800; more of them only make the vector
    // grow.
    out.reserve(out.size() + length + length / 8);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == kIac) {
            out.push_back(kIac);
        }
    }
}

void CTelnetCodec::Feed(const std::uint8_t* bytes, std::size_t length,
                        std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = bytes[i];
        // For example 41 FF FF 42 yields the data 41 FF 42, while FF FD 2C yields no data and
        // calls OnVerb with DO and option 44.
        switch (parse_) {
            case Parse::Data:
                if (byte == kIac) {
                    parse_ = Parse::Iac;
                } else {
                    data.push_back(byte);
                }
                break;
            case Parse::Iac:
                if (byte == kIac) {
                    data.push_back(byte);  // a doubled 0xFF is one data byte
                    parse_ = Parse::Data;
                } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
                    verb_ = byte;
                    parse_ = Parse::Verb;
                } else if (byte == kSb) {
                    sub_.clear();
                    parse_ = Parse::Sub;
                } else {
                    parse_ = Parse::Data;  // NOP, go-ahead and the like carry nothing for us
                }
                break;
            case Parse::Verb:
                OnVerb(verb_, byte, replies);
                parse_ = Parse::Data;
                break;
            case Parse::Sub:
                if (byte == kIac) {
                    parse_ = Parse::SubIac;
                } else if (sub_.size() < kLongestSubnegotiation) {
                    sub_.push_back(byte);
                }
                break;
            case Parse::SubIac:
                if (byte == kSe) {
                    OnSubnegotiation();
                    parse_ = Parse::Data;
                } else {
                    if (sub_.size() < kLongestSubnegotiation) {
                        sub_.push_back(byte);  // a doubled 0xFF inside a value
                    }
                    parse_ = Parse::Sub;
                }
                break;
        }
    }
}

void CTelnetCodec::OnVerb(std::uint8_t verb, std::uint8_t option,
                          std::vector<std::uint8_t>& replies) {
    const bool enable = verb == kWill || verb == kDo;
    const bool aboutUs = verb == kDo || verb == kDont;
    // DO and DONT speak of this side, WILL and WONT of the server, and each side has its own
    // state. The option is one byte and the tables have 256 entries, so every index is in range.
    State& state = aboutUs ? us_[option] : him_[option];
    const bool acceptable = aboutUs ? WeMayPerform(option) : ServerMayPerform(option);
    const std::uint8_t yes = aboutUs ? kWill : kDo;
    const std::uint8_t no = aboutUs ? kWont : kDont;
    if (enable) {
        if (state == State::Yes) {
            return;
        }
        if (state == State::WantYes) {
            state = State::Yes;  // the answer to our own request
            return;
        }
        if (acceptable) {
            state = State::Yes;
            Put(replies, yes, option);
        } else {
            // The state stays No: a server's WILL echo gets DONT echo and changes nothing.
            Put(replies, no, option);
        }
        return;
    }
    if (aboutUs && option == kComPortOption) {
        comPortRefused_ = true;
    }
    // Only an option that was on needs its end confirmed. In WantYes the refusal is itself the
    // answer to our request, and replying to it could start a loop.
    if (state == State::Yes) {
        Put(replies, no, option);
    }
    state = State::No;
}

void CTelnetCodec::OnSubnegotiation() {
    // sub_ holds the option, the command plus 100, then the value. Checking for at least 100 also
    // keeps the subtraction below from wrapping.
    if (sub_.size() < 2 || sub_[0] != kComPortOption || sub_[1] < kServerAnswerOffset) {
        return;
    }
    const std::uint8_t command = static_cast<std::uint8_t>(sub_[1] - kServerAnswerOffset);
    if (command >= answers_.size()) {
        return;  // modem and line state notices, flow control: nothing waits for them
    }
    std::uint32_t value = 0;
    // At most four value bytes are taken, as many as 32 bits hold. 44 101 0 1 194 0 stores 115200
    // for command 1, and 44 103 1 stores 1 for command 3; an answer without a value stores 0.
    for (std::size_t i = 2; i < sub_.size() && i < 6; ++i) {
        value = (value << 8) | sub_[i];
    }
    answers_[command] = value;
}

std::optional<std::uint32_t> CTelnetCodec::LastAnswer(std::uint8_t command) const {
    return command < answers_.size() ? answers_[command] : std::nullopt;
}

void CTelnetCodec::ForgetAnswer(std::uint8_t command) {
    if (command < answers_.size()) {
        // An old answer left in place would pass for the confirmation of the next command, even if
        // the server never answered that one.
        answers_[command].reset();
    }
}
