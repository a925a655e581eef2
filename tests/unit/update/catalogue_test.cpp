// Board identification: normalisation, the catalogue's first match, the model label, the speed
// rule and the dual mode, seen from the SS reply that carries the board code.

#include "EngineFixture.h"
#include "update/engine/BoardCatalogue.h"

namespace {

// One board reply and what must follow from it, both from a direct catalogue lookup and from the
// engine that receives the reply.
struct Case {
    const char* name;
    const char* reply;  // the SS reply message
    int entry;          // expected catalogue entry, 0 = none
    const char* label;  // expected modelLabel afterwards
    // The entry alone doesn't settle this: 19s5 and 1955 both land on entry 20, yet only the code
    // that had to be rewritten asks for 115200. 62S3 asks for it without being rewritten.
    bool switchesTo115200;
    bool dualMode;
};

const Case kCases[] = {
    {"19s5 normalised", "19s5", 20, "PV9m/PV8m/PV80m", true, false},
    {"1955 as reported", "1955", 20, "PV9m/PV8m/PV80m", false, false},
    {"62S3 always fast", "62S3", 22, "TM3Cm", true, false},
    {"tm3a any case", "tm3a", 2, "TM3", false, false},
    {"WZ6 whole code", "WZ6", 11, "WZ6", false, false},
    {"WZ6D not a prefix", "WZ6D", 10, "WZ6", false, false},
    {"1300 dual", "1300", 26, "PV8R", true, true},
    {"1907 dual", "1907", 26, "PV8R", true, true},
    {"PV8R dual", "PV8R", 26, "PV8R", true, true},
    {"first word only", "  1903 V2.01 extra", 12, "PV8", false, false},
    {"17s8 normalised", "17S8", 18, "e44", true, false},
    {"18S5 normalised", "18s5", 19, "PV9N/PV80N/JU1N/DA30Tn", true, false},
    {"1954 unnormalised", "1954", 21, "PV8Dm", false, false},
};

// GoogleTest finds this by argument lookup, so a failing case prints its name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CatalogueTest : public EngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CatalogueTest, BoardCodeSelectsEntry) {
    const Case& c = GetParam();
    const CatalogueEntry* entry = nullptr;
    std::string code = FirstWord(reinterpret_cast<const std::uint8_t*>(c.reply),
                                 std::char_traits<char>::length(c.reply));
    // Rewrites `code` in place, so it has to come before the lookup: "19s5" becomes "1955" and
    // finds entry 20, as the row that reports 1955 does.
    NormaliseBoardCode(code);
    entry = FindCatalogueEntry(code);
    // An assertion that stops the test, because the next check reads through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, c.entry);

    // The same reply now goes through the engine. No update was requested first; the reply alone
    // is enough to get the first block sent.
    Receive(Reply('S', 'S', c.reply));
    EXPECT_EQ(ui.Engine().ModelLabel(), c.label);
    EXPECT_EQ(ui.Engine().DualMode(), c.dualMode);
    if (c.switchesTo115200) {
        // Compares the whole log, so a second request fails as well as a wrong speed.
        EXPECT_EQ(log->baudRates, std::vector<std::uint32_t>{115200});
    } else {
        EXPECT_TRUE(log->baudRates.empty());
    }
    if (c.dualMode) {
        // The total belongs to entry 26, so 1300, 1907 and PV8R all give the same number.
        EXPECT_EQ(ui.Identities().back().bytes, 1458308u);
    }
    EXPECT_EQ(log->frames.size(), 1u) << "the first block goes out";
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueTest, ::testing::ValuesIn(kCases),
                         [](const auto& paramInfo) {
                             std::string name = paramInfo.param.name;
                             for (char& ch : name) {
                                 // GoogleTest takes only letters, digits and underscores in a test
                                 // name. The cast matters because isalnum is undefined for a
                                 // negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

TEST_F(EngineTest, UnknownBoardCodeShowsTheErrorAndSendsNothing) {
    struct Unknown {
        const char* reply;
        const char* shown;
    };
    // An empty reply and a blank one both give an empty word. The last row is 36 characters long
    // and is shown cut to its first 31.
    const Unknown unknown[] = {
        {"19S6", "Can't find the version of 19S6, please comfirm again!"},
        {"", "Can't find the version of , please comfirm again!"},
        {"   ", "Can't find the version of , please comfirm again!"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
         "Can't find the version of ABCDEFGHIJKLMNOPQRSTUVWXYZ01234, please comfirm again!"},
    };
    for (const Unknown& u : unknown) {
        SCOPED_TRACE(u.reply);
        // One engine takes all the replies in turn and its boxes add up, so each is judged by the
        // growth in their number.
        const std::size_t boxes = ui.MessageBoxes().size();
        Receive(Reply('S', 'S', u.reply));
        ASSERT_EQ(ui.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(ui.MessageBoxes().back().text, u.shown);
        EXPECT_EQ(ui.MessageBoxes().back().caption, "错误");
        EXPECT_EQ(ui.MessageBoxes().back().icon, BoxIcon::Error);
    }
    EXPECT_TRUE(log->frames.empty());
    EXPECT_TRUE(ui.Lines().empty());
    EXPECT_TRUE(log->baudRates.empty());
}

TEST_F(EngineTest, EntryWithoutLabelKeepsTheEarlierOne) {
    Receive(Reply('S', 'S', "RQ"));
    EXPECT_EQ(ui.Lines().at(1), "Begin to update ...");
    Receive(Reply('S', 'S', "1903"));
    Receive(Reply('S', 'S', "RQ"));
    // RQ brings no label, so PV8 from the 1903 reply stays. The first RQ had nothing to keep,
    // hence the gap before the dots in its line.
    EXPECT_EQ(ui.Engine().ModelLabel(), "PV8");
    // Second from the end, because the address line of the first block follows it; RQ doesn't
    // begin with 1, so no boot ID line comes between.
    EXPECT_EQ(ui.Lines().at(ui.Lines().size() - 2), "Begin to update PV8...");
}

TEST_F(EngineTest, NormalisationRewritesOnlyTheSevenSForms) {
    struct Row {
        const char* reported;
        const char* stored;
        bool normalised;
    };
    // Either case of the S is accepted. The last three rows must come back untouched: 62S3 and
    // 19S6 are not among the seven, and 19S55 shows that the whole code has to match, not its
    // beginning.
    const Row rows[] = {{"19S5", "1955", true},   {"19s8", "1958", true},  {"19S4", "1954", true},
                        {"17s5", "1755", true},   {"17S8", "1758", true},  {"18S5", "1855", true},
                        {"18s8", "1858", true},   {"62S3", "62S3", false}, {"19S6", "19S6", false},
                        {"19S55", "19S55", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        std::string code = row.reported;
        EXPECT_EQ(NormaliseBoardCode(code), row.normalised);
        EXPECT_EQ(code, row.stored);
    }
}

}  // namespace
