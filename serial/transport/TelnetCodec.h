#pragma once
// The telnet side of RFC 2217, without I/O: what a client sends to set the far serial port,
// how data is escaped on the way out, and how what the server sends is split into data bytes,
// option negotiation (answered here) and COM-PORT-OPTION answers.
//
// The client asks for binary mode both ways, suppress-go-ahead both ways and COM-PORT-OPTION;
// it refuses every other option (echo included). Every 0xFF in the data is doubled on the way
// out and undoubled on the way in. Negotiation follows the "Q method" in its simple form: an
// option is answered only when its state changes, so two sides never loop.
//
// Threads: a plain object owned by one thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CTelnetCodec {
public:
    // Telnet bytes.
    static constexpr std::uint8_t kIac = 255;
    static constexpr std::uint8_t kDont = 254;
    static constexpr std::uint8_t kDo = 253;
    static constexpr std::uint8_t kWont = 252;
    static constexpr std::uint8_t kWill = 251;
    static constexpr std::uint8_t kSb = 250;
    static constexpr std::uint8_t kSe = 240;
    // Options.
    static constexpr std::uint8_t kBinary = 0;
    static constexpr std::uint8_t kEcho = 1;
    static constexpr std::uint8_t kSuppressGoAhead = 3;
    static constexpr std::uint8_t kComPortOption = 44;
    // COM-PORT-OPTION commands from the client; the server answers with the same number + 100.
    static constexpr std::uint8_t kSetBaudRate = 1;
    static constexpr std::uint8_t kSetDataSize = 2;
    static constexpr std::uint8_t kSetParity = 3;
    static constexpr std::uint8_t kSetStopSize = 4;
    static constexpr std::uint8_t kServerAnswerOffset = 100;

    // The opening requests: WILL and DO binary, WILL and DO suppress-go-ahead, WILL
    // COM-PORT-OPTION.
    std::vector<std::uint8_t> OpeningRequests();

    // SET-BAUDRATE (4 bytes, most significant first), SET-DATASIZE, SET-PARITY, SET-STOPSIZE.
    // Every 0xFF in a value is doubled.
    static std::vector<std::uint8_t> SetBaudRateCommand(std::uint32_t baudRate);
    static std::vector<std::uint8_t> SetByteCommand(std::uint8_t command, std::uint8_t value);
    // The RFC 2217 parity value of a parity letter (N O E M S), 0 for another letter.
    static std::uint8_t ParityValue(char parity);

    // Appends the data to `out` with every 0xFF doubled.
    static void EscapeData(const std::uint8_t* bytes, std::size_t length,
                           std::vector<std::uint8_t>& out);

    // Takes bytes from the server: data bytes go to `data`, negotiation answers to `replies`
    // (to be sent back), COM-PORT-OPTION answers are kept (LastAnswer).
    void Feed(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies);

    // The value of the server's last answer to a COM-PORT-OPTION command (kSetBaudRate ...),
    // nothing until one came; ForgetAnswer drops it before a new command is sent.
    std::optional<std::uint32_t> LastAnswer(std::uint8_t command) const;
    void ForgetAnswer(std::uint8_t command);
    // True once the server refused COM-PORT-OPTION (DONT), which a raw TCP server never sends.
    bool ComPortRefused() const { return comPortRefused_; }
    // True once the server agreed to COM-PORT-OPTION (DO).
    bool ComPortAccepted() const { return us_[kComPortOption] == State::Yes; }

private:
    enum class State : std::uint8_t { No, Yes, WantYes };
    enum class Parse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };

    void OnVerb(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies);
    void OnSubnegotiation();

    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    std::array<State, 256> us_{};   // options this side performs
    std::array<State, 256> him_{};  // options the server performs
    std::array<std::optional<std::uint32_t>, 8> answers_{};
    bool comPortRefused_ = false;
};
