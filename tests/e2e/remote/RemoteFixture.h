#pragma once
// An update session whose COM1 is a serial device server: the simulated receiver on a
// pseudo-terminal, ser2net in front of it on 127.0.0.1, and the Ports entry COM1 holding the
// server's rfc2217:// or socket:// address. No window: the headless front end records.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ser2NetProcess.h"
#include "SettingsFolderFixture.h"
#include "serial/PortMap.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

using namespace std::chrono_literals;

// Bounds that only stop a broken run from hanging the suite.
inline constexpr std::chrono::milliseconds kUpdateDeadline = 180s;
inline constexpr std::chrono::milliseconds kReplyDeadline = 10s;

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RemoteTest : public SettingsFolderTest {
protected:
    RemoteTest() : SettingsFolderTest("remote") {}

    void TearDown() override {
        ui.reset();
        server.reset();
        sim.reset();
        SettingsFolderTest::TearDown();
    }

    // The simulated receiver with these options (and --save), ser2net in front of it, with its
    // default character delay unless told otherwise.
    void StartServer(std::vector<std::string> options, CSer2NetProcess::Accepter accepter,
                     bool charDelay = true) {
        options.push_back("--save");
        options.push_back(SavePrefix());
        sim = std::make_unique<CSimProcess>(std::move(options));
        server = std::make_unique<CSer2NetProcess>(
            CSer2NetProcess::Options{accepter, sim->DevicePath(), "9600n81", charDelay});
    }

    // Maps COM1 to `address` and connects a session to it.
    void Connect(const std::string& address, NetworkOptions network = {}) {
        SessionOptions session;
        session.portMap.SetConfigured({{1, address}});
        session.portNumber = 1;
        session.probePorts = false;
        ui = std::make_unique<CHeadlessFrontEnd>(session,
                                                 RealTransportMaker(session.portMap, network));
        ASSERT_TRUE(ui->WaitForConnection(kReplyDeadline));
    }

    void StartReceiver(std::vector<std::string> options, CSer2NetProcess::Accepter accepter,
                       bool charDelay = true) {
        StartServer(std::move(options), accepter, charDelay);
        Connect(server->Address());
        ASSERT_TRUE(ui->Connected()) << server->Output();
    }

    std::string SavePrefix() const { return (folder_ / "received").string(); }

    bool RunUntilResult(std::chrono::milliseconds deadline = kUpdateDeadline) {
        return ui->RunUntil([&] { return !ui->Results().empty(); }, deadline);
    }

    std::map<std::string, std::string> StopReceiver() {
        ui->Stop();
        server->Stop();
        return CSimProcess::ParseSummary(sim->Stop());
    }

    std::unique_ptr<CSimProcess> sim;
    std::unique_ptr<CSer2NetProcess> server;
    std::unique_ptr<CHeadlessFrontEnd> ui;
};
