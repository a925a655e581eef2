// The block transfer: which bytes leave in which block, with which record id and address
// values, and what the operator sees in the list and the bar while it runs.

#include <array>
#include <string>

#include "EngineFixture.h"
#include "update/engine/BoardCatalogue.h"
#include "update/images/ImageSource.h"

namespace {

using std::chrono::milliseconds;

// Takes ints so that expected headers can be written as plain numbers or sums such as 1694 % 256.
// Each value is narrowed to a byte when the vector is built, so one above 255 would wrap silently;
// callers reduce it first.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

// Each test plays the receiver: it feeds replies to the engine, then checks the frames collected
// in the log and what the user interface recorded. The engine runs no further than the replies
// take it.
class TransferTest : public EngineTest {
protected:
    void BoardCode(const std::string& code) { Receive(Reply('S', 'S', code)); }

    // Acknowledges until `blocks` block commands have gone out in this transfer.
    void AcknowledgeUntil(std::size_t blocks) {
        // Counts every frame in the log, not just those of the current transfer, so a test that
        // runs several boards must clear the log first. The image must have at least this many
        // blocks, or the loop has no end.
        while (log->frames.size() < blocks) {
            Receive(Reply('S', 'X'));
        }
    }
};

TEST_F(TransferTest, Board1903OpensWithItsLinesAndFirstBlock) {
    BoardCode("1903");

    // Each record is one id byte plus 128 data bytes, and the bar counts both: 615 records * 129 =
    // 79335.
    EXPECT_EQ(ui.ProgressMaximum(), 79335u);
    const std::vector<std::string> expected{"-----------------------------------------",
                                            "Begin to update PV8...", "Boot ID: 1903",
                                            "Address: 0"};
    EXPECT_EQ(ui.Lines(), expected);
    // The current line is counted from zero, so 3 is the last of the four lines.
    EXPECT_EQ(ui.CurrentLine(), 3);
    ASSERT_EQ(log->frames.size(), 1u);
    const SentFrame first = LastFrame();
    EXPECT_EQ(first.classLetter, 'S');
    EXPECT_EQ(first.idLetter, 'X');
    EXPECT_EQ(first.recordId, 25);
    EXPECT_EQ(first.Header(), Bytes({0, 0, 0, 0, 0}));
    const EmbeddedImage& h = GetEmbeddedImage('H');
    // Byte 0 of the image is the record id, which travels separately in the frame, so the data
    // starts at byte 1 and ends before byte 129.
    EXPECT_EQ(first.Data(), std::vector<std::uint8_t>(h.bytes + 1, h.bytes + 129));
    EXPECT_EQ(Pauses().back(), milliseconds(20));
    EXPECT_EQ(ui.ProgressPosition(), 129u);
    EXPECT_EQ(ui.Engine().RecordId(), 25);
}

TEST_F(TransferTest, BootIdLineOnlyForCodesStartingWithOne) {
    for (const char* code : {"6203", "TM3A"}) {
        SCOPED_TRACE(code);
        // The list keeps growing over both codes, so each pass measures from where the last one
        // ended. A code such as 1903 adds four lines, these add three.
        const std::size_t before = ui.Lines().size();
        BoardCode(code);
        EXPECT_EQ(ui.Lines().size(), before + 3) << "hyphens, Begin to update, Address";
        EXPECT_EQ(ui.Lines()[before + 1], "Begin to update TM3...");
    }
}

TEST_F(TransferTest, ImageFRestartsTheAddressWhenTheRecordIdChanges) {
    BoardCode("LW4A");  // image F: 166 records with id 25, then 399 with id 24
    AcknowledgeUntil(166);
    EXPECT_EQ(LastFrame().recordId, 25);
    // The list shows the byte address in hex: block 166 has index 165, and 165 * 128 = 21120 =
    // 0x5280.
    EXPECT_EQ(ui.Lines().back(), "Address: 5280");

    Receive(Reply('S', 'X'));
    const SentFrame block167 = LastFrame();
    EXPECT_EQ(block167.recordId, 24);
    // The third byte counts pairs of blocks over the whole transfer and does not restart: index
    // 166 / 2 = 83. The last two bytes and the address in the list do restart with the new id.
    EXPECT_EQ(block167.Header(), Bytes({0, 0, 83, 0, 0}));
    EXPECT_EQ(ui.Lines().back(), "Address: 0");
}

TEST_F(TransferTest, ImageJLastBlockCarriesTheFullAddress) {
    BoardCode("1915");  // image J: 2,260 records, all id 24
    AcknowledgeUntil(2260);
    const SentFrame last = LastFrame();
    EXPECT_EQ(last.recordId, 24);
    // 1129 and 128 go out as their low bytes: 1129 % 256 = 105.
    EXPECT_EQ(last.Header(), Bytes({0, 0, 105, 105, 128}));
    // Index 2259 * 128 = 289152 = 0x46980. The list shows the whole address although the header
    // bytes hold only the low part of 1129, the pair number.
    EXPECT_EQ(ui.Lines().back(), "Address: 46980");
}

TEST_F(TransferTest, NormalCompletionAndARepeatedAcknowledgement) {
    BoardCode("1903");
    AcknowledgeAll();
    ASSERT_EQ(log->frames.size(), 615u);
    const std::vector<std::string> tail(ui.Lines().end() - 4, ui.Lines().end());
    const std::vector<std::string> expected{
        "Address: DE00", "-----------------------------------------", "Firmware update complete.",
        "Please turn off the receiver."};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(ui.ProgressPosition(), 79335u);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text,
              "Firmware update complete.\r\nPlease turn off the receiver.");
    EXPECT_EQ(ui.MessageBoxes()[0].caption, "Velnor Update");
    EXPECT_EQ(ui.Engine().RecordId(), 24);
    EXPECT_EQ(ui.Engine().IsWaitingForCompletion(), false);

    // An acknowledgement after the end shows the closing message again, but must not send another
    // block.
    Receive(Reply('S', 'X'));
    EXPECT_EQ(ui.MessageBoxes().size(), 2u);
    EXPECT_EQ(ui.Lines().back(), "Please turn off the receiver.");
    EXPECT_EQ(log->frames.size(), 615u);
}

TEST_F(TransferTest, BlocksRebuildEveryEmbeddedImage) {
    const std::pair<const char*, char> boards[] = {
        {"RQ7B", 'A'}, {"TM3A", 'B'}, {"1202", 'C'}, {"6203", 'D'}, {"TM5A", 'E'},
        {"LW4A", 'F'}, {"PV8A", 'G'}, {"1903", 'H'}, {"WZ6D", 'I'}, {"1915", 'J'},
        {"19S4", 'K'}, {"62S3", 'L'}, {"Lumo", 'M'}, {"RQ", 'N'}};
    for (const auto& [code, letter] : boards) {
        SCOPED_TRACE(code);
        // Without this, the rebuilt bytes would also hold the blocks of the boards before.
        log->frames.clear();
        BoardCode(code);
        AcknowledgeAll();
        std::vector<std::uint8_t> rebuilt;
        for (const auto& bytes : log->frames) {
            const SentFrame block = Decode(bytes);
            // Putting the id back in front of its 128 data bytes restores the record as the image
            // stores it, so one comparison checks ids, data and block order.
            rebuilt.push_back(block.recordId);
            const auto data = block.Data();
            rebuilt.insert(rebuilt.end(), data.begin(), data.end());
        }
        const EmbeddedImage& image = GetEmbeddedImage(letter);
        // Must stop the test on a mismatch, because the comparison below reads as many bytes from
        // the image as were rebuilt.
        ASSERT_EQ(rebuilt.size(), image.lengthWord);
        EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), image.bytes));
    }
}

TEST_F(TransferTest, DualModeSendsBothPartsAndWaitsForCompletion) {
    BoardCode("1300");
    // Here the bar counts only the bytes of the two images, 433648 + 1024660, without record ids
    // or padding.
    EXPECT_EQ(ui.ProgressMaximum(), 1458308u);
    AcknowledgeAll();
    ASSERT_EQ(log->frames.size(), 11394u);

    const auto pxa = images.ResourceImage("PXA271", 157).value();
    const auto fpga = images.ResourceImage("FPGA", 158).value();
    std::vector<std::uint8_t> pxaSent;
    std::vector<std::uint8_t> fpgaSent;
    for (std::size_t i = 0; i < log->frames.size(); ++i) {
        const SentFrame block = Decode(log->frames[i]);
        // Five header bytes and 128 data bytes; the last block of each part is padded to this size
        // too.
        ASSERT_EQ(block.payload.size(), 133u);
        // The first part fills 3388 blocks: 433648 / 128 = 3387.75, rounded up.
        const bool first = i < 3388;
        ASSERT_EQ(block.recordId, first ? 21 : 20) << "block " << i + 1;
        const auto data = block.Data();
        (first ? pxaSent : fpgaSent)
            .insert((first ? pxaSent : fpgaSent).end(), data.begin(), data.end());
    }
    // The first block of the second part: the pair count runs on from the first part, 3388 / 2 =
    // 1694, while the last two bytes start again at zero.
    EXPECT_EQ(Decode(log->frames[3388]).Header(), Bytes({0, 0, 1694 % 256, 0, 0}));
    // The last block of each part: the rest of the image, then erased-flash padding.
    ASSERT_EQ(pxaSent.size(), 3388u * 128);
    EXPECT_TRUE(std::equal(pxa.begin(), pxa.end(), pxaSent.begin()));
    // 3388 * 128 = 433664, which leaves 16 bytes after the image's 433648.
    EXPECT_EQ(std::vector<std::uint8_t>(pxaSent.begin() + 433648, pxaSent.end()),
              std::vector<std::uint8_t>(16, 0xFF));
    ASSERT_EQ(fpgaSent.size(), 8006u * 128);
    EXPECT_TRUE(std::equal(fpga.begin(), fpga.end(), fpgaSent.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(fpgaSent.begin() + 1024660, fpgaSent.end()),
              std::vector<std::uint8_t>(108, 0xFF));

    EXPECT_EQ(ui.ProgressPosition(), 1458308u);
    EXPECT_EQ(ui.Lines().back(), "Updating firmware,please wait.............");
    // Unlike the single-image boards, the last acknowledgement does not finish the update: the
    // engine keeps waiting, and no message box appears yet.
    EXPECT_EQ(ui.Engine().IsWaitingForCompletion(), true);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(ui.Engine().RecordId(), 20);
}

TEST_F(TransferTest, EveryTransferStartsWithItsOwnRecordId) {
    BoardCode("1300");
    AcknowledgeAll();
    // Makes sure the earlier transfer really left a different id behind, or the check below would
    // prove nothing.
    ASSERT_EQ(ui.Engine().RecordId(), 20);
    // Image D is one group with id 24; after dual mode the first block must still carry 24.
    log->frames.clear();
    BoardCode("6203");
    EXPECT_EQ(LastFrame().recordId, 24);
}

TEST_F(TransferTest, AcknowledgementBeforeAnyTransferChangesNothing) {
    Receive(Reply('S', 'X'));
    EXPECT_TRUE(log->frames.empty());
    EXPECT_TRUE(ui.Lines().empty());
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(TransferTest, EmptyImageCompletesAtOnce) {
    // No built-in image is empty: the test's own source hands out an empty image for the board.
    static const std::uint8_t nothing[1] = {0};
    // Looked up in the catalogue, so the test empties whichever image this board uses.
    const char letter = FindCatalogueEntry("TM3A")->image;
    std::array<EmbeddedImage, 14> table;
    for (char each = 'A'; each <= 'N'; ++each) {
        table[static_cast<std::size_t>(each - 'A')] = GetEmbeddedImage(each);
    }
    // The length is zero but the pointer still points at a real byte. The other thirteen entries
    // keep their built-in images.
    table[static_cast<std::size_t>(letter - 'A')] = {nothing, 0, 0};
    // The source is given the address of this local table, so the table must be filled before the
    // board code starts the transfer.
    images.SetRecordImages(&table);
    BoardCode("TM3A");

    // The board code alone brings the update to its end: with no record to send, no
    // acknowledgement is needed.
    EXPECT_TRUE(log->frames.empty());
    const std::vector<std::string> expected{"-----------------------------------------",
                                            "Begin to update TM3...", "Completed!",
                                            "----------------------------------------- "};
    EXPECT_EQ(ui.Lines(), expected);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    // This path has its own wording, without the full stop after "complete" that the normal ending
    // has.
    EXPECT_EQ(ui.MessageBoxes()[0].text,
              "Firmware update complete\r\nPlease turn off the receiver.");
    EXPECT_EQ(ui.Outcomes(), std::vector<UpdateOutcome>{UpdateOutcome::Completed});
}

}  // namespace
