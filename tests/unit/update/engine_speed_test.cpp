// The engine asks for a speed change and goes on only when the line has answered it: nothing is
// sent and nothing starts in between, and the answer decides what comes next. The engine runs
// here alone, with no session, port or thread: what it asks is recorded and answered by hand.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "update/engine/UpdateEngine.h"
#include "update/images/ImageSource.h"

namespace {

// Every request and event, in order, as one short word each.
class CEngineTrace final : public IEngineActions, public IUpdateEvents {
public:
    void SendFrame(std::chrono::milliseconds, const CommandFrame& frame) override {
        trace.push_back(std::string("frame ") + static_cast<char>(frame.bytes[2]) +
                        static_cast<char>(frame.bytes[3]));
    }
    void SetSpeed(std::uint32_t baudRate) override {
        trace.push_back("speed " + std::to_string(baudRate));
    }
    void StartProbing(std::chrono::milliseconds) override { trace.push_back("probe on"); }
    void StopProbing() override { trace.push_back("probe off"); }
    void OnUpdateEvent(const UpdateEvent& event) override {
        using namespace engine;
        if (const auto* started = std::get_if<UpdateStarted>(&event)) {
            trace.push_back("started " + started->speedChangeFailure);
        } else if (const auto* failed = std::get_if<DeviceCallFailed>(&event)) {
            trace.push_back("device call failed " + failed->text);
        } else if (std::holds_alternative<Identified>(event)) {
            trace.push_back("identified");
        } else if (const auto* sent = std::get_if<BlockSent>(&event)) {
            trace.push_back("block " + std::to_string(sent->block));
        } else if (const auto* notSet = std::get_if<SpeedNotSet>(&event)) {
            trace.push_back("speed not set " + notSet->failure);
        } else if (std::holds_alternative<Connected>(event)) {
            trace.push_back("connected");
        } else {
            trace.push_back("other");
        }
    }

    std::vector<std::string> trace;
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct SpeedAnswerCase {
    const char* name;
    std::string failure;              // the line's answer to the fast speed; empty: it worked
    bool failureStopsTransfer;        // the line is a serial device server that did not confirm
    std::vector<std::string> answer;  // what the engine does once it has the answer
};

class EngineSpeedAnswerTest : public ::testing::TestWithParam<SpeedAnswerCase> {};

TEST_P(EngineSpeedAnswerTest, TheTransferWaitsForTheLinesAnswer) {
    const SpeedAnswerCase& c = GetParam();
    CEngineTrace trace;
    CUpdateEngine engine(trace, trace, BuiltInImages());
    engine.OnConnected({"", c.failureStopsTransfer});

    engine.Update();
    EXPECT_EQ(trace.trace, (std::vector<std::string>{"connected", "speed 9600"}))
        << "the probe waits for the probe speed";
    engine.OnSpeedChanged("");
    trace.trace.clear();

    // Board 62S3 takes the fast speed before its first block.
    const std::vector<std::uint8_t> code = Bytes("62S3");
    engine.OnReply({'S', 'S', code});
    EXPECT_EQ(trace.trace, (std::vector<std::string>{"probe off", "speed 115200"}))
        << "nothing is sent before the line has answered";
    trace.trace.clear();

    engine.OnSpeedChanged(c.failure);
    EXPECT_EQ(trace.trace, c.answer);
    // An answer nobody asked for changes nothing.
    trace.trace.clear();
    engine.OnSpeedChanged("late");
    EXPECT_TRUE(trace.trace.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EngineSpeedAnswerTest,
    ::testing::Values(
        SpeedAnswerCase{"set", "", false, {"identified", "frame SX", "block 1"}},
        SpeedAnswerCase{
            "failed_on_a_local_port",
            "SetCommState failed",
            false,
            {"device call failed SetCommState failed", "identified", "frame SX", "block 1"}},
        SpeedAnswerCase{
            "failed_on_a_server", "not confirmed", true, {"speed not set not confirmed"}}),
    [](const ::testing::TestParamInfo<SpeedAnswerCase>& param) {
        return std::string(param.param.name);
    });

TEST(EngineSpeedAnswer, TheProbeStartsOnceTheProbeSpeedIsAnswered) {
    CEngineTrace trace;
    CUpdateEngine engine(trace, trace, BuiltInImages());
    engine.Update();
    EXPECT_TRUE(trace.trace.empty()) << "no update without a connection";

    engine.OnConnected();
    engine.Update();
    engine.OnSpeedChanged("no speed");
    EXPECT_EQ(trace.trace, (std::vector<std::string>{"connected", "speed 9600", "probe on",
                                                     "started no speed"}));
}

}  // namespace
