// What the engine does between a board code and the first block when it is told which boards to
// expect, or to identify the board and stop: a refusal or the identity, and then nothing on the
// line, not even a speed change.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

std::string Describe(const UpdateEvent& event) {
    using namespace engine;
    if (const auto* e = std::get_if<Identified>(&event)) {
        return "identified " + e->identity.boardCode + " " +
               (e->identity.image == 0 ? std::string("-") : std::string(1, e->identity.image)) +
               " " + std::to_string(e->identity.baudRate);
    }
    if (const auto* e = std::get_if<BoardUnexpected>(&event)) {
        return "unexpected " + e->boardCode;
    }
    if (const auto* e = std::get_if<BoardUnknown>(&event)) {
        return "unknown " + e->boardCode;
    }
    if (std::holds_alternative<IdentifyEnded>(event)) {
        return "identify ended";
    }
    if (std::holds_alternative<BlockSent>(event)) {
        return "block";
    }
    return {};
}

struct GateCase {
    const char* name;
    std::vector<std::string> expected;  // normalised, as the command line gives them
    bool identifyOnly;
    const char* reply;
    std::vector<std::string> story;  // from the board code on, up to the first block
};

class BoardGateTest : public EngineTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(BoardGateTest, NothingIsSentUnlessTheUpdateGoesOn) {
    const GateCase& c = GetParam();
    ui.Engine().SetExpectedBoards(c.expected);
    ui.Engine().SetIdentifyOnly(c.identifyOnly);
    ui.Update();
    const std::size_t speedsBefore = log->baudRates.size();
    Receive(Reply('S', 'S', c.reply));
    Receive(Reply('S', 'X'));  // an acknowledgement nothing asked for
    std::vector<std::string> story;
    for (const UpdateEvent& event : ui.Events()) {
        if (std::string word = Describe(event);
            !word.empty() && (story.empty() || story.back() != "block")) {
            story.push_back(word);
        }
    }
    EXPECT_EQ(story, c.story);
    if (story.back() != "block") {
        EXPECT_TRUE(log->frames.empty()) << "no frame but the probes, which the timer sends";
        EXPECT_EQ(log->baudRates.size(), speedsBefore) << "the line speed left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardGateTest,
    ::testing::Values(
        GateCase{"expected board goes on",
                 {"1955", "1903"},
                 false,
                 "19s5",
                 {"identified 1955 J 115200", "block"}},
        GateCase{"case is ignored", {"pv8c"}, false, "PV8C", {"identified PV8C H 9600", "block"}},
        GateCase{"other board refused", {"1903"}, false, "1300 x", {"unexpected 1300"}},
        GateCase{"unknown board stays unknown", {"1903"}, false, "XQ9", {"unknown XQ9"}},
        GateCase{"identify stops after the identity",
                 {},
                 true,
                 "1300",
                 {"identified 1300 * 115200", "identify ended"}},
        GateCase{"identify reports an unknown board",
                 {},
                 true,
                 "XQ9 rest",
                 {"identified XQ9 - 0", "identify ended"}}),
    [](const ::testing::TestParamInfo<GateCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The identity carries the code as reported and the rest of the reply, as received.
TEST_F(EngineTest, IdentityKeepsTheReportedCodeAndTheRestOfTheReply) {
    ui.Engine().SetIdentifyOnly(true);
    ui.Update();
    Receive(Reply('S', 'S', "  19S5  V2.01\x01 x"));
    ASSERT_EQ(ui.Identities().size(), 1u);
    EXPECT_EQ(ui.Identities()[0].boardCode, "1955");
    EXPECT_EQ(ui.Identities()[0].reportedCode, "19S5");
    EXPECT_TRUE(ui.Identities()[0].normalised);
    EXPECT_EQ(ui.Identities()[0].reply, "V2.01\x01 x");
    EXPECT_EQ(ui.Outcomes(), std::vector<UpdateOutcome>{UpdateOutcome::IdentifiedOnly});
}

// Identifying only, a known board whose update would end before its first block says so in its
// identity, and the line is left as it was.
struct WouldEndCase {
    const char* name;
    const char* board;
    bool speedFixedOnServer;  // the port cannot change its speed (raw TCP)
    bool resourcesMissing;
    std::optional<UpdateOutcome> wouldEnd;
};

class IdentifyWouldEndTest : public EngineTest,
                             public ::testing::WithParamInterface<WouldEndCase> {};

TEST_P(IdentifyWouldEndTest, TheIdentityTellsWhereAnUpdateWouldEnd) {
    struct NoResources final : IResourceModule {
        std::span<const std::uint8_t> FindResource(std::string_view, int) const override {
            return {};
        }
    };
    const WouldEndCase& c = GetParam();
    const NoResources none;
    // What the line can do is told when it connects.
    log->speedFixedOnServer = c.speedFixedOnServer;
    ui.BreakConnection();
    ui.Link();
    images.SetResourceModule(c.resourcesMissing ? &none : nullptr);
    ui.Engine().SetIdentifyOnly(true);
    ui.Update();
    const std::size_t speedsBefore = log->baudRates.size();
    Receive(Reply('S', 'S', c.board));
    ASSERT_EQ(ui.Identities().size(), 1u);
    EXPECT_EQ(ui.Identities()[0].wouldEnd, c.wouldEnd);
    EXPECT_EQ(ui.Identities()[0].blocks == 0, c.resourcesMissing);
    EXPECT_EQ(log->baudRates.size(), speedsBefore) << "the line speed left as it was";
    EXPECT_TRUE(log->frames.empty()) << "no frame but the probes, which the timer sends";
    images.SetResourceModule(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Identities, IdentifyWouldEndTest,
    ::testing::Values(
        WouldEndCase{"goes ahead", "1300", false, false, std::nullopt},
        WouldEndCase{"fixed port and a board at 115200", "1300", true, false,
                     UpdateOutcome::SpeedFixed},
        WouldEndCase{"fixed port and a board at 9600", "1903", true, false,
                     std::nullopt},
        WouldEndCase{"two part images missing", "1300", false, true, UpdateOutcome::MissingResource},
        WouldEndCase{"both the images first", "1300", true, true,
                     UpdateOutcome::MissingResource}),
    [](const ::testing::TestParamInfo<WouldEndCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
