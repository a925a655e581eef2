/*
 * Sets up and changes the line of a remote serial port over a telnet connection and converts the
 * data in both directions. Decode feeds received bytes to codec_, which keeps the server's latest
 * answer to each setting; Negotiate, LookAfterConnect and SetBaudRate send their commands and then
 * wait on predicates that look at that codec state. A setting's old answer must be forgotten
 * before its command is sent, or the wait would end on it. baudRate_ moves only once the server
 * has answered with the very speed asked for.
 */
#include "serial/transport/Rfc2217Transport.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "serial/SerialTrace.h"

namespace {

struct LineSetting {
    std::uint8_t command;
    std::uint32_t value;
    const char* name;  // for the operator: what the server did not set
};

}  // namespace

CRfc2217Transport::CRfc2217Transport(PortAddress address, NetworkOptions options)
    : CTcpTransport(std::move(address), std::move(options)) {}

void CRfc2217Transport::Decode(const std::uint8_t* bytes, std::size_t length,
                               std::vector<std::uint8_t>& data) {
    // The codec splits the stream: port data goes to data, answers owed to the server go to
    // replies_. The exchange below empties replies_ before the write, so answers that fail to go
    // out are not sent again with the next chunk.
    codec_.Feed(bytes, length, data, replies_);
    if (!replies_.empty()) {
        // Negotiation answers are a few bytes; they go out at once, in order.
        const std::vector<std::uint8_t> answers = std::exchange(replies_, {});
        // A server that closed already (another client holds its port) refuses them; the next
        // read finds the end and says so.
        if (!WriteAll(answers.data(), answers.size(),
                      Clock::now() + Options().bounds.negotiation)) {
            TraceSerialNote(PortNumber(), std::string("a negotiation answer could not be sent: ") +
                                              std::strerror(errno));
        }
    }
}

void CRfc2217Transport::Encode(const std::uint8_t* bytes, std::size_t length,
                               std::vector<std::uint8_t>& wire) {
    CTelnetCodec::EscapeData(bytes, length, wire);
}

// Sends the bytes as they stand, without Encode: the 0xFF that begins a telnet command must stay
// single, since a doubled one means a data byte.
bool CRfc2217Transport::Send(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
    return WriteAll(bytes.data(), bytes.size(), deadline);
}

// Puts the option requests and the four settings into one write and waits once for all of them, so
// the whole exchange shares a single negotiation bound instead of spending one per setting.
bool CRfc2217Transport::Negotiate(std::uint32_t baudRate, char parity, int dataBits, int stopBits,
                                  SerialOpenResult& result) {
    const Clock::time_point deadline = Clock::now() + Options().bounds.negotiation;
    // This one table builds the commands, decides when the wait is over and checks the answers, so
    // the three steps cannot disagree about which settings count.
    const LineSetting settings[] = {
        {CTelnetCodec::kSetBaudRate, baudRate, "the speed"},
        {CTelnetCodec::kSetDataSize, static_cast<std::uint32_t>(dataBits), "the data size"},
        {CTelnetCodec::kSetParity, CTelnetCodec::ParityValue(parity), "the parity"},
        {CTelnetCodec::kSetStopSize, static_cast<std::uint32_t>(stopBits), "the stop bits"},
    };
    std::vector<std::uint8_t> requests = codec_.OpeningRequests();
    for (const LineSetting& setting : settings) {
        codec_.ForgetAnswer(setting.command);
        // Only the speed needs more than one byte: 115200 is 0x1C200, and the byte cast used for
        // the other settings would turn it into 0.
        const std::vector<std::uint8_t> command =
            setting.command == CTelnetCodec::kSetBaudRate
                ? CTelnetCodec::SetBaudRateCommand(setting.value)
                : CTelnetCodec::SetByteCommand(setting.command,
                                               static_cast<std::uint8_t>(setting.value));
        requests.insert(requests.end(), command.begin(), command.end());
    }
    // Counted before the send, as in SetBaudRate, so a command whose write fails is counted too.
    ++speedCommands_;
    if (!Send(requests, deadline)) {
        // ECANCELED is how a write tells that the owner stopped it; it is reported as a stop, not
        // as a connection fault.
        if (errno == ECANCELED) {
            result.remoteFault = RemoteFault::Stopped;
            return false;
        }
        result.remoteFault = RemoteFault::Failed;
        result.remoteDetail =
            std::string("the line settings could not be sent: ") + std::strerror(errno);
        return false;
    }
    // A refused port option ends the wait as well, because no setting answers need follow it and
    // the wait would otherwise run to its bound. AwaitAnswers then turns the refusal into a fault.
    const auto answered = [&] {
        if (codec_.ComPortRefused()) {
            return true;
        }
        for (const LineSetting& setting : settings) {
            if (!codec_.LastAnswer(setting.command)) {
                return false;
            }
        }
        return true;
    };
    if (!AwaitAnswers(deadline, answered, result)) {
        return false;
    }
    // Each setting has an answer here: AwaitAnswers returns true only when the predicate held
    // without a refusal. The answer is the value the server really uses, so asking for 921600 and
    // hearing 115200 fails with "the speed". The first mismatch in table order is the one named.
    for (const LineSetting& setting : settings) {
        if (*codec_.LastAnswer(setting.command) != setting.value) {
            result.remoteFault = RemoteFault::SettingRefused;
            result.remoteDetail = setting.name;
            return false;
        }
    }
    baudRate_ = baudRate;
    return true;
}

bool CRfc2217Transport::AwaitAnswers(Clock::time_point deadline,
                                     const std::function<bool()>& answered,
                                     SerialOpenResult& result) {
    const Wait wait = ReceiveOrFail(deadline, answered, result);
    switch (wait) {
        case Wait::Done:
            break;
        case Wait::TimedOut:
        case Wait::NoValidAnswer:
            // The bound reported is the configured one, not the time that was left when this wait
            // began.
            result.remoteFault =
                wait == Wait::TimedOut ? RemoteFault::NoAnswer : RemoteFault::NoValidAnswer;
            result.remoteStep = RemoteStep::Negotiation;
            result.remoteBoundMs = Options().bounds.negotiation.count();
            return false;
        // Nothing is added for these outcomes; result stays as ReceiveOrFail left it.
        case Wait::Closed:
        case Wait::Failed:
        case Wait::Stopped:
            return false;
    }
    // Done alone does not mean success, since the callers' predicates also accept a refusal.
    if (codec_.ComPortRefused()) {
        result.remoteFault = RemoteFault::NotRfc2217;
        return false;
    }
    return true;
}

// Sends the option requests but no line setting, so looking at a port leaves its speed and format
// alone.
bool CRfc2217Transport::LookAfterConnect(SerialOpenResult& result) {
    const Clock::time_point deadline = Clock::now() + Options().bounds.negotiation;
    if (!Send(codec_.OpeningRequests(), deadline)) {
        if (errno == ECANCELED) {
            result.remoteFault = RemoteFault::Stopped;
            return false;
        }
        result.remoteFault = RemoteFault::Failed;
        result.remoteDetail = std::strerror(errno);
        return false;
    }
    if (!AwaitAnswers(
            deadline, [&] { return codec_.ComPortAccepted() || codec_.ComPortRefused(); },
            result)) {
        return false;
    }
    // A server whose port another client holds agrees the options, then says so and closes.
    return SettleWithoutClose(result);
}

// The answer field is left for the caller, because only a refusal comes with a speed from the
// server.
SpeedChangeFailure CRfc2217Transport::SpeedFailure(SpeedChangeFailure::Kind kind,
                                                   std::uint32_t baudRate) const {
    SpeedChangeFailure failure;
    failure.kind = kind;
    failure.address = Address().Text();
    failure.baudRate = baudRate;
    failure.boundMs = Options().bounds.speedChange.count();
    return failure;
}

// An empty result does not prove that the speed changed: a lost connection and a stop by the owner
// also return nothing. A loss is recorded through Lose and has to be learned from there.
std::optional<SpeedChangeFailure> CRfc2217Transport::SetBaudRate(std::uint32_t baudRate) {
    if (Lost() || InputDescriptor() < 0) {
        return std::nullopt;  // the lost connection is reported as such, once
    }
    if (baudRate == baudRate_) {
        return std::nullopt;  // the far port is set already: a server is never asked twice
    }
    const Clock::time_point deadline = Clock::now() + Options().bounds.speedChange;
    codec_.ForgetAnswer(CTelnetCodec::kSetBaudRate);
    ++speedCommands_;
    if (!Send(CTelnetCodec::SetBaudRateCommand(baudRate), deadline)) {
        if (errno == ECANCELED) {
            return std::nullopt;  // the owner stops: nothing more goes out
        }
        Lose(std::string("the speed could not be sent: ") + std::strerror(errno));
        return std::nullopt;
    }
    const Wait wait = ReceiveUntil(
        deadline, [&] { return codec_.LastAnswer(CTelnetCodec::kSetBaudRate).has_value(); });
    switch (wait) {
        case Wait::Done:
            break;
        case Wait::TimedOut:
        case Wait::NoValidAnswer:
            // baudRate_ keeps the last confirmed speed, so a further call with this same speed
            // sends the command again instead of returning early.
            return SpeedFailure(SpeedChangeFailure::Kind::NotConfirmed, baudRate);
        case Wait::Stopped:
            // The owner stops: whatever the engine asks next never reaches the line.
            return std::nullopt;
        case Wait::Closed:
            Lose("the server closed the connection");
            return std::nullopt;
        case Wait::Failed:
            Lose(std::string("the connection failed: ") + std::strerror(errno));
            return std::nullopt;
    }
    const std::uint32_t answer = *codec_.LastAnswer(CTelnetCodec::kSetBaudRate);
    // A server may answer with another speed than the one asked for, such as 115200 for 230400;
    // that counts as refused, and the answer is passed on.
    if (answer != baudRate) {
        SpeedChangeFailure refused = SpeedFailure(SpeedChangeFailure::Kind::Refused, baudRate);
        refused.answer = answer;
        return refused;
    }
    baudRate_ = baudRate;
    return std::nullopt;
}
