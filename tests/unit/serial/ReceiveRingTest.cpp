#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "serial/transport/ReceiveRing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the ring as a pull does: into Room(), as far as `bytes` and the room go, again after a
// wrap. Returns how many bytes went in.
std::size_t Fill(CReceiveRing& ring, const Bytes& bytes) {
    std::size_t put = 0;
    for (auto room = ring.Room(); put < bytes.size() && !room.empty(); room = ring.Room()) {
        const std::size_t count = std::min(room.size(), bytes.size() - put);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(put), count, room.begin());
        ring.Filled(count);
        put += count;
    }
    return put;
}

// Takes everything unread, run by run; `runs` gets each run's length.
Bytes Drain(CReceiveRing& ring, std::vector<std::size_t>* runs = nullptr) {
    Bytes taken;
    for (auto unread = ring.Unread(); !unread.empty(); unread = ring.Unread()) {
        taken.insert(taken.end(), unread.begin(), unread.end());
        if (runs != nullptr) {
            runs->push_back(unread.size());
        }
        ring.Consume(unread.size());
    }
    return taken;
}

Bytes Pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    }
    return bytes;
}

// Where the positions stand, how much comes in, what goes in and in which runs it comes out.
struct RingCase {
    const char* name;
    std::uint32_t start;
    std::size_t offered;
    std::size_t taken;
    std::vector<std::size_t> runs;
};

class ReceiveRingTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(ReceiveRingTest, KeepsOrderAcrossTheWrapAndNeverOverwritesAnUnreadByte) {
    const RingCase& c = GetParam();
    CReceiveRing ring;
    ring.Restart(c.start);
    const Bytes in = Pattern(c.offered);
    EXPECT_EQ(Fill(ring, in), c.taken);
    std::vector<std::size_t> runs;
    EXPECT_EQ(Drain(ring, &runs), Bytes(in.begin(), in.begin() + static_cast<long>(c.taken)));
    EXPECT_EQ(runs, c.runs);
    EXPECT_TRUE(ring.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveRingTest,
    ::testing::Values(RingCase{"AtTheStart", 0, 9, 9, {9}}, RingCase{"UpToTheEnd", 2040, 8, 8, {8}},
                      RingCase{"AcrossTheEnd", 2040, 20, 20, {8, 12}},
                      RingCase{"FullFromTheStart", 0, 3000, 2047, {2047}},
                      RingCase{"FullAcrossTheEnd", 1000, 3000, 2047, {1048, 999}},
                      RingCase{"Nothing", 700, 0, 0, {}}),
    [](const ::testing::TestParamInfo<RingCase>& param) { return param.param.name; });

// Bytes the owner leaves unread (the conversation is held) stay where they are while more come,
// and come out first.
TEST(ReceiveRingHoldTest, UnreadBytesStayAheadOfWhatComesLater) {
    CReceiveRing ring;
    const Bytes first = Pattern(100);
    ASSERT_EQ(Fill(ring, first), first.size());
    ring.Consume(40);  // fed up to a reply that holds the conversation
    const Bytes later(2000, 0x5A);
    EXPECT_EQ(Fill(ring, later), 1987U) << "room for 2047 unread, 60 of them waiting";
    Bytes expected(first.begin() + 40, first.end());
    expected.insert(expected.end(), later.begin(), later.begin() + 1987);
    EXPECT_EQ(Drain(ring), expected);
}

}  // namespace
