#pragma once
// A serial device server that misbehaves on purpose, on 127.0.0.1, on a thread of its own: what
// a hostile or broken server on a bench network does to the program, reproduced in a few lines.
//
//   Silent        takes the connection and never says a word
//   Flood         takes the connection and sends `flood` again and again, as fast as the client
//                 reads (telnet NOPs, junk), until the client goes
//   Rfc2217Relay  a working RFC 2217 server in front of a pseudo-terminal (the simulated
//                 receiver's), except for the speeds in `unconfirmedSpeeds`: a SET-BAUDRATE to one
//                 of them is never answered (`answerInstead` 0) or answered with `answerInstead`
//
// One client at a time; the listener stays open until the object goes. Every wait on the
// server's thread is bounded, and the destructor stops it at once.
//
// Threads: construct and destroy on one thread; the server runs on its own.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CScriptedServer {
public:
    enum class Behaviour { Silent, Flood, Rfc2217Relay };
    struct Script {
        Behaviour behaviour = Behaviour::Silent;
        std::vector<std::uint8_t> flood;  // Flood: what is sent again and again
        std::string device;               // Rfc2217Relay: the pseudo-terminal to relay to
        std::set<std::uint32_t> unconfirmedSpeeds;
        std::uint32_t answerInstead = 0;
    };
    static Script Silent() { return Script{}; }
    static Script Flood(std::vector<std::uint8_t> bytes) {
        Script script;
        script.behaviour = Behaviour::Flood;
        script.flood = std::move(bytes);
        return script;
    }
    static Script Relay(std::string device, std::set<std::uint32_t> unconfirmedSpeeds,
                        std::uint32_t answerInstead) {
        Script script;
        script.behaviour = Behaviour::Rfc2217Relay;
        script.device = std::move(device);
        script.unconfirmedSpeeds = std::move(unconfirmedSpeeds);
        script.answerInstead = answerInstead;
        return script;
    }

    explicit CScriptedServer(Script script);
    ~CScriptedServer();
    CScriptedServer(const CScriptedServer&) = delete;
    CScriptedServer& operator=(const CScriptedServer&) = delete;

    std::uint16_t TcpPort() const { return port_; }
    // rfc2217://127.0.0.1:PORT
    std::string Rfc2217Address() const;
    // Clients taken so far.
    int Accepted() const { return accepted_.load(); }

private:
    void Run();
    void Serve(int client);
    void Flood(int client);
    void Relay(int client);

    Script script_;
    int listener_ = -1;
    int stop_ = -1;  // eventfd: the destructor's stop
    std::uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
