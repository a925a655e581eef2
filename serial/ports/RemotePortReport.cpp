/*
 * Turns the outcome of opening or looking at a network serial port into a port report, and can
 * take such a look itself. LookAtRemotePort returns a SerialOpenResult of the kind
 * DescribeRemotePort takes; neither calls the other and they share no state. The result's fault
 * picks the status and the sentence pattern, and PortText fills that pattern from the half-built
 * report plus the fields the fault needs.
 */
#include "serial/ports/RemotePortReport.h"

#include <chrono>
#include <memory>
#include <optional>

#include "serial/ports/PortReportTexts.h"
#include "serial/ports/PortSentence.h"

using port_sentence::PortText;
#include "serial/transport/TcpTransport.h"
#include "serial/transport/TransportFactory.h"

PortReport DescribeRemotePort(int comNumber, const SerialOpenResult& found) {
    PortReport report;
    // These fields must be set before the switch: PortText builds {port} and {com} from the
    // report's comNumber and resolvedDevice.
    report.comNumber = comNumber;
    report.device = found.device;
    report.resolvedDevice = found.device;
    const std::optional<PortAddress> address = PortAddress::Parse(found.device);
    // A device text that does not parse as an address stands in whole for the host, so the
    // unknown-host sentence still names something.
    const std::string host = address ? address->host() : found.device;
    const std::string detail = found.remoteDetail;
    // There is no default branch: a fault added to RemoteFault needs its own case, or the report
    // keeps the status and reason it was created with.
    switch (found.remoteFault) {
        case RemoteFault::None:
            report.status = found.opened ? PortStatus::Free : PortStatus::Unusable;
            report.reason = PortText(address && address->kind() == PortAddress::Kind::RawTcp
                                         ? kRemoteRawFreeText
                                         : kRemoteFreeText,
                                     report);
            break;
        case RemoteFault::Refused:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteRefusedText, report);
            break;
        case RemoteFault::UnknownHost:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteUnknownHostText, report, {{"host", host}});
            break;
        case RemoteFault::NoAnswer:
        case RemoteFault::NoValidAnswer: {
            // Both faults fill the same two fields; what differs is whether the far end said
            // anything, which makes the port unusable rather than absent.
            const bool heard = found.remoteFault == RemoteFault::NoValidAnswer;
            report.status = heard ? PortStatus::Unusable : PortStatus::Absent;
            // Any step other than LookUp and Connect is worded as the negotiation. With Connect
            // and a bound of 1000, {step} becomes kStepConnect and {ms} becomes 1000.
            const std::string_view step = found.remoteStep == RemoteStep::LookUp ? kStepLookUp
                                          : found.remoteStep == RemoteStep::Connect
                                              ? kStepConnect
                                              : kStepNegotiation;
            const std::string ms = std::to_string(found.remoteBoundMs);
            report.reason = PortText(heard ? kRemoteNoValidAnswerText : kRemoteNoAnswerText, report,
                                     {{"step", step}, {"ms", ms}});
            break;
        }
        case RemoteFault::InUse:
            report.status = PortStatus::InUse;
            // What the server said is quoted only when there is something to quote; an empty
            // detail takes the sentence without {said}.
            report.reason = detail.empty()
                                ? PortText(kRemoteInUseText, report)
                                : PortText(kRemoteInUseSaidText, report, {{"said", detail}});
            break;
        case RemoteFault::NotRfc2217:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteNotRfc2217Text, report);
            break;
        case RemoteFault::SettingRefused:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteSettingRefusedText, report, {{"setting", detail}});
            break;
        case RemoteFault::Failed:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteFailedText, report, {{"error", detail}});
            break;
        case RemoteFault::Stopped:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteStoppedText, report);
            break;
    }
    return report;
}

SerialOpenResult LookAtRemotePort(const PortAddress& address) {
    // `velnor ports` and the start-up probe look at many ports one after the other.
    NetworkOptions network;
    // Each step has its own bound of one second, so a silent port cannot hold up the ones after it
    // for long.
    network.bounds.lookUp = std::chrono::milliseconds(1000);
    network.bounds.connect = std::chrono::milliseconds(1000);
    network.bounds.negotiation = std::chrono::milliseconds(1000);
    std::unique_ptr<ITransport> transport = MakeTransport(address, network);
    auto* remote = dynamic_cast<CTcpTransport*>(transport.get());
    // A transport that is not a CTcpTransport gives a default result. The transport is owned here
    // and is destroyed on return, after Look has finished.
    return remote != nullptr ? remote->Look() : SerialOpenResult{};
}
