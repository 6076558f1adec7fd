// FillCapabilities: the 62 words of the capability block, four of them from
// the display's extents.
#include "format/format.h"
#include "format_fixture.h"

namespace {

// The block for a display with extentA 1024 and extentB 768.
// clang-format off
constexpr uint32_t kBlock1024x768[62] = {
    /*   0 */ 248, 1, 2, 1,
    /*  16 */ 2, 1, 2, 4,
    /*  32 */ 2, 4, 2, 4,
    /*  48 */ 2, 4, 2, 4,
    /*  64 */ 2, 1, 2, 1,
    /*  80 */ 2, 0, 0, 0,
    /*  96 */ 8, 1024, 8, 1024,
    /* 112 */ 1023, 1023, 8, 2,
    /* 128 */ 1023, 1023, 4, 352,
    /* 144 */ 1, 1024, 16777216, 65536,
    /* 160 */ 16777216, 65536, 1023, 1023,
    /* 176 */ 4, 352, 1, 1024,
    /* 192 */ 65536, 4194304, 65536, 4194304,
    /* 208 */ 1023, 767, 8, 1024,
    /* 224 */ 2, 768, 0, 0,
    /* 240 */ 0, 0,
};
// clang-format on

CapabilityBlock BlockOf(const uint32_t (&words)[62]) {
    CapabilityBlock block;
    // The array's 62 words are 248 bytes, the value its first word also holds. The block may be no
    // larger, or the copy would read past the array.
    memcpy(&block, words, sizeof block);
    return block;
}

class CapabilityBlockTest : public FormatTest {
  protected:
    void OpenWithExtents(uint32_t extentA, uint32_t extentB) {
        OpenOnDisplay({{&DisplayInfo::extentA, extentA}, {&DisplayInfo::extentB, extentB}});
    }
};

TEST_F(CapabilityBlockTest, EveryWordOnA1024x768Display) {
    // The display opened here must be 1024 by 768, since the expected table holds for those
    // extents alone.
    Open();
    CapabilityBlock caps;
    // A word the call leaves unwritten stays 0xEEEEEEEE and shows in the comparison, even where
    // the table expects 0.
    memset(&caps, 0xEE, sizeof caps);
    zel::FillCapabilities(library::State().displayInfo, &caps);
    EXPECT_EQ(WordDiff(caps, BlockOf(kBlock1024x768)), "");
}

TEST_F(CapabilityBlockTest, FourWordsFollowTheExtentsModulo2To32) {
    struct Case {
        uint32_t extentA, extentB;
        uint32_t extentALess1, extentBLess1;
    };
    // The lessened values are written out, not computed, so the wrap is stated outright: 0 less 1
    // gives 0xFFFFFFFF, and 0x80000000 less 1 gives 0x7FFFFFFF.
    const Case cases[] = {
        {1024, 768, 1023, 767},
        {640, 0, 639, 0xFFFFFFFF},
        {0, 1, 0xFFFFFFFF, 0},
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        {0xFFFFFFFF, 0x80000000, 0xFFFFFFFE, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "extentA " << c.extentA << ", extentB " << c.extentB);
        OpenWithExtents(c.extentA, c.extentB);
        // Only the four named fields are replaced. The table's other 1023s and 1024s, such as the
        // word at byte 100, must stay as they are on a display of 640 by 0 too.
        CapabilityBlock expected = BlockOf(kBlock1024x768);
        expected.extentALess1 = c.extentALess1;
        expected.extentBLess1 = c.extentBLess1;
        expected.extentA = c.extentA;
        expected.extentB = c.extentB;
        CapabilityBlock caps;
        zel::FillCapabilities(library::State().displayInfo, &caps);
        EXPECT_EQ(WordDiff(caps, expected), "");
    }
}

TEST_F(CapabilityBlockTest, WritesOnlyItsBlockAndTheSameAtEveryCall) {
    OpenWithExtents(800, 600);
    struct Guarded {
        uint32_t before;
        CapabilityBlock caps;
        uint32_t after;
    };
    Guarded first, second;
    // The two fills differ so that a skipped word reads 0x11111111 in one block and 0xEEEEEEEE in
    // the other; with equal fills it would pass unnoticed.
    memset(&first, 0x11, sizeof first);
    memset(&second, 0xEE, sizeof second);
    zel::FillCapabilities(library::State().displayInfo, &first.caps);
    zel::FillCapabilities(library::State().displayInfo, &second.caps);
    EXPECT_EQ(WordDiff(first.caps, second.caps), "");
    // Each guard still holds its fill byte four times over; a write running over either end of the
    // block would change it.
    EXPECT_EQ(first.before, 0x11111111u);
    EXPECT_EQ(first.after, 0x11111111u);
    EXPECT_EQ(second.before, 0xEEEEEEEEu);
    EXPECT_EQ(second.after, 0xEEEEEEEEu);
}

} // namespace
