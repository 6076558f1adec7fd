// NegotiateFormat through the driver table: answers, proposals tested field
// by field, and what the output holds after each kind of failure.
#include <optional>

#include "format/format.h"
#include "format_fixture.h"

namespace {

using records::MarkedFormat;
using records::Rect;

using library::State;

// The five request bits. A set bit makes the matching input field a proposal to be tested; a clear
// one has the driver write its own answer there or, for the placement, skip the check.
constexpr uint32_t kAllProposals = REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT;

// An output record before the call: nothing of it may be looked at.
StreamFormat Scribbled() {
    StreamFormat format;
    // A field the driver fails to write keeps 0xEEEEEEEE and shows up in the word by word
    // comparison.
    memset(&format, 0xEE, sizeof format);
    return format;
}

// Placements by what ValidatePlacement makes of them on the default display
// (4 MiB of overlay memory, surfaces up to 1024 wide).
enum class Placement { Good, BadRect, NoMemory, TooWide };

void Place(StreamFormat &format, Placement kind) {
    PlacementBlock &p = format.placement;
    switch (kind) {
    case Placement::Good: break;
    // The target reaches one past the surface's right edge.
    case Placement::BadRect: p.targetRect.right = p.surfaceRect.right + 1; break;
    // At two bytes a pixel 2048 x 1024 is exactly 4 MiB, so row 1025 goes over. The width is over
    // 1024 too, yet the expected code is RC_NO_VIDEO_MEMORY: memory is tested before width.
    case Placement::NoMemory: p.surfaceRect = Rect(0, 0, 2048, 1025); break; // over both limits
    // 1025 x 480 x 2 is 984000 bytes, well within the memory, so only the width can fail.
    case Placement::TooWide: p.surfaceRect = Rect(0, 0, 1025, 480); break;
    }
}

class NegotiateTest : public FormatTest {
  protected:
    void SetUp() override {
        FormatTest::SetUp();
        table = Open();
    }

    // Input and output may be the same record; the failure rows call it that way as well.
    int32_t Negotiate(uint32_t request, const StreamFormat &input, StreamFormat &output) {
        return table->NegotiateFormat(table, request, &input, &output);
    }

    // The answer to a request without proposals: the input with every
    // answered field filled in.
    static StreamFormat FullAnswer(const StreamFormat &input) {
        // Starting from the input states that what is not answered, such as the size and the
        // placement, is copied through unchanged.
        StreamFormat answer = input;
        answer.formatTag = 8;
        // Every supported flag at once, which is an offer and not a valid choice: 0x70F proposed
        // back gets RC_BAD_FLAGS. The 7 in optionSet and pixelFormat is likewise 1, 2 and 4
        // together.
        answer.flags = 0x70F;
        answer.capabilityBits = 0x3303;
        answer.optionSet = 7;
        answer.pixelFormat = 7;
        answer.clearedWord = 0;
        answer.colorKey = 0xFF00FF;
        // Worked out from the live state, so the driver must already be open on the display under
        // test. The last test checks some of these numbers against literals.
        zel::FillCapabilities(State().displayInfo, &answer.capabilities);
        return answer;
    }

    DriverTable *table = nullptr;
};

TEST_F(NegotiateTest, WithoutProposalsAnyRecordOfTheRightSizeGetsTheFullAnswer) {
    StreamFormat input = MarkedFormat(); // no field holds a valid choice
    input.flags = 0x003;
    input.keySelect = 0;
    input.colorKey = 0x123456;
    // Does no harm here, as the placement is tested only under REQ_PLACEMENT.
    Place(input, Placement::BadRect);
    const StreamFormat expected = FullAnswer(input);
    // Bits other than the five request bits are ignored.
    for (uint32_t request : {0x0u, 0x30u, 0x80u, 0xFFFFFFB0u}) {
        // The last request, 0xFFFFFFB0, sets every bit except those of 0x4F, which are the five
        // request bits.
        StreamFormat output = Scribbled();
        EXPECT_EQ(Negotiate(request, input, output), RC_OK) << request;
        EXPECT_EQ(WordDiff(output, expected), "") << "request 0x" << std::hex << request;
    }
}

TEST_F(NegotiateTest, NullArgumentsAndAWrongSizeLeaveTheOutputUntouched) {
    const StreamFormat good = MarkedFormat();
    const StreamFormat untouched = Scribbled();
    StreamFormat output = untouched;
    EXPECT_EQ(table->NegotiateFormat(nullptr, 0, &good, &output), RC_BAD_REQUEST);
    EXPECT_EQ(table->NegotiateFormat(table, 0, nullptr, &output), RC_BAD_REQUEST);
    EXPECT_EQ(table->NegotiateFormat(table, 0, &good, nullptr), RC_BAD_REQUEST);
    // The size must match exactly: 435 and 437 lie one byte either side of 436, and a larger
    // record is refused like a smaller one.
    for (uint32_t size : {0u, 248u, 435u, 437u, 508u, 0xFFFFFFFFu}) {
        StreamFormat input = good;
        input.size = size;
        EXPECT_EQ(Negotiate(0, input, output), RC_BAD_REQUEST) << size;
    }
    // All the calls above share one output, so a write by any of them would still show here.
    EXPECT_EQ(WordDiff(output, untouched), "");
}

TEST_F(NegotiateTest, NothingInTheTableIsRead) {
    DriverTable stranger{}; // size 0 and no entries
    const StreamFormat input = MarkedFormat();
    StreamFormat output = Scribbled();
    // Only a null table is refused. The answer comes from the library's own state, so a zeroed
    // table gets the same one.
    EXPECT_EQ(table->NegotiateFormat(&stranger, 0, &input, &output), RC_OK);
    EXPECT_EQ(WordDiff(output, FullAnswer(input)), "");
}

TEST_F(NegotiateTest, AProposedTagMustBe8) {
    // 0x108 has 8 in its low byte, so it passes only if the compare drops the upper bits.
    const std::pair<uint32_t, int32_t> cases[] = {
        {8, RC_OK}, {0, RC_BAD_REQUEST}, {7, RC_BAD_REQUEST}, {9, RC_BAD_REQUEST}, {0x108, RC_BAD_REQUEST}};
    for (const auto &c : cases) {
        StreamFormat input = MarkedFormat();
        input.formatTag = c.first;
        StreamFormat output = Scribbled();
        EXPECT_EQ(Negotiate(REQ_TAG, input, output), c.second) << c.first;
        EXPECT_EQ(output.formatTag, c.first);
    }
}

TEST_F(NegotiateTest, ProposedFlags) {
    struct Case {
        uint32_t flags;
        int32_t rc;
        uint32_t answer; // the output's flags
    };
    // The rows fit one rule: mask with 0x70F, then refuse zero, 0x001 together with 0x002, and
    // 0x200 together with 0x400. So 0x905 becomes 0x105 and passes, 0x800 becomes 0 and fails, and
    // 0x00C passes because those two bits may be combined.
    const Case cases[] = {
        {0x003, RC_BAD_FLAGS, 0x003},
        {0x600, RC_BAD_FLAGS, 0x600},
        {0x70F, RC_BAD_FLAGS, 0x70F},
        {0x0F0, RC_BAD_FLAGS, 0x0F0},
        {0x800, RC_BAD_FLAGS, 0x800},
        {0, RC_BAD_FLAGS, 0},
        {0xFFFFF8F0, RC_BAD_FLAGS, 0xFFFFF8F0},
        {0x905, RC_OK, 0x105},
        {0x301, RC_OK, 0x301},
        {0x402, RC_OK, 0x402},
        {0x100, RC_OK, 0x100},
        {0x00C, RC_OK, 0x00C},
        {0xFFFFF9F9, RC_OK, 0x109},
    };
    for (const Case &c : cases) {
        StreamFormat input = MarkedFormat();
        input.flags = c.flags;
        StreamFormat output = Scribbled();
        EXPECT_EQ(Negotiate(REQ_FLAGS, input, output), c.rc) << std::hex << c.flags;
        // Only an accepted proposal comes back masked; a refused one keeps all its bits, as
        // 0xFFFFF8F0 does.
        EXPECT_EQ(output.flags, c.answer) << std::hex << c.flags;
    }
}

TEST_F(NegotiateTest, ProposedOptionSetAndPixelFormatAreExactlyOneOf124) {
    struct Field {
        const char *name;
        // A pointer to member lets one loop run the same values through both fields.
        uint32_t StreamFormat::*member;
        uint32_t request;
        int32_t refusal;
    };
    const Field fields[] = {{"optionSet", &StreamFormat::optionSet, REQ_OPTIONS, RC_BAD_OPTION},
                            {"pixelFormat", &StreamFormat::pixelFormat, REQ_PIXEL_FORMAT, RC_BAD_PIXEL_FORMAT}};
    for (const Field &f : fields) {
        for (uint32_t value : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 0x101u, 0xFFFFFFFFu}) {
            // Unlike the flags, nothing is masked off: 0x101 is refused although its low byte is a
            // valid 1.
            const bool single = value == 1 || value == 2 || value == 4;
            StreamFormat input = MarkedFormat();
            input.optionSet = 1;
            input.pixelFormat = 1;
            input.*f.member = value;
            StreamFormat output = Scribbled();
            EXPECT_EQ(Negotiate(f.request, input, output), single ? RC_OK : f.refusal) << f.name << " " << value;
            // A refused choice is replaced by 7, the full offer, where a refused tag or flags
            // value stays as proposed.
            EXPECT_EQ(output.*f.member, single ? value : 7u) << f.name << " " << value;
        }
    }
}

// Each failure leaves the answer as far as the steps before it went; the
// fields they had not reached hold the input's values.
constexpr std::nullopt_t kInput = std::nullopt;

// The rows rest on the order of the steps: tag, flags, capabilityBits, optionSet, pixelFormat,
// then clearedWord, colorKey and capabilities, and the placement last. A change to that order in
// the driver changes the expected columns.
struct FailureRow {
    const char *name;
    uint32_t request;
    uint32_t formatTag, flags, optionSet, pixelFormat; // the input's
    Placement placement;
    int32_t rc;
    std::optional<uint32_t> outTag, outFlags, outCapabilityBits, outOptionSet, outPixelFormat;
    // True for placement failures as well as successes, since these fields are filled before the
    // placement is tested.
    bool complete; // clearedWord, colorKey and capabilities answered
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const FailureRow &row, std::ostream *os) { *os << row.name; }
};

class NegotiateFailureTest : public NegotiateTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(NegotiateFailureTest, LeavesTheAnswerAsFarAsItGot) {
    const FailureRow &row = GetParam();
    StreamFormat input = MarkedFormat();
    input.formatTag = row.formatTag;
    input.flags = row.flags;
    input.optionSet = row.optionSet;
    input.pixelFormat = row.pixelFormat;
    Place(input, row.placement);

    // The whole record is compared, so a field answered too early fails just as a missing answer
    // does.
    StreamFormat expected = input;
    expected.formatTag = row.outTag.value_or(input.formatTag);
    expected.flags = row.outFlags.value_or(input.flags);
    expected.capabilityBits = row.outCapabilityBits.value_or(input.capabilityBits);
    expected.optionSet = row.outOptionSet.value_or(input.optionSet);
    expected.pixelFormat = row.outPixelFormat.value_or(input.pixelFormat);
    if (row.complete) {
        expected.clearedWord = 0;
        expected.colorKey = 0xFF00FF;
        zel::FillCapabilities(State().displayInfo, &expected.capabilities);
    }

    StreamFormat output = Scribbled();
    EXPECT_EQ(Negotiate(row.request, input, output), row.rc);
    EXPECT_EQ(WordDiff(output, expected), "");

    // One record as both input and output ends the same way.
    StreamFormat both = input;
    // Here each answer overwrites the input as it is written, so a step that read a field after
    // answering it would end differently.
    EXPECT_EQ(Negotiate(row.request, both, both), row.rc);
    EXPECT_EQ(WordDiff(both, expected), "");
}

constexpr uint32_t kChoices = REQ_OPTIONS | REQ_PIXEL_FORMAT;

// In OptionWithFlagsMasked tag 7 is not proposed and becomes 8, flags 0x905 are masked to 0x105,
// and capabilityBits follow. Option 0 is then refused and leaves 7, and pixelFormat keeps the
// input's value because its step is not reached. The lambda turns each row's name into a test
// name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, NegotiateFailureTest,
    ::testing::Values(
        // name, request, input tag/flags/option/pixel, placement, rc, output tag/flags/capabilityBits/option/pixel
        FailureRow{"TagFirstOfAllFaults", kAllProposals, 7, 0x003, 3, 0, Placement::BadRect, RC_BAD_REQUEST, kInput,
                   kInput, kInput, kInput, kInput, false},
        FailureRow{"FlagsWithTagAnswered", REQ_FLAGS | kChoices, 7, 0x003, 3, 0, Placement::Good, RC_BAD_FLAGS, 8,
                   kInput, kInput, kInput, kInput, false},
        FailureRow{"FlagsWithTagKept", REQ_TAG | REQ_FLAGS, 8, 0x800, 1, 1, Placement::Good, RC_BAD_FLAGS, 8, kInput,
                   kInput, kInput, kInput, false},
        FailureRow{"OptionWithFlagsAnswered", kChoices, 7, 0x003, 3, 0, Placement::Good, RC_BAD_OPTION, 8, 0x70F,
                   0x3303, 7, kInput, false},
        FailureRow{"OptionWithFlagsMasked", REQ_FLAGS | REQ_OPTIONS, 7, 0x905, 0, 7, Placement::Good, RC_BAD_OPTION, 8,
                   0x105, 0x3303, 7, kInput, false},
        FailureRow{"PixelFormatWithOptionAnswered", REQ_PIXEL_FORMAT, 7, 0x003, 3, 7, Placement::Good,
                   RC_BAD_PIXEL_FORMAT, 8, 0x70F, 0x3303, 7, 7, false},
        FailureRow{"PixelFormatWithOptionKept", kChoices, 7, 0x003, 2, 3, Placement::Good, RC_BAD_PIXEL_FORMAT, 8,
                   0x70F, 0x3303, kInput, 7, false},
        FailureRow{"PlacementRectangles", kAllProposals, 8, 0x301, 4, 1, Placement::BadRect, RC_BAD_PLACEMENT, kInput,
                   0x301, 0x3303, kInput, kInput, true},
        FailureRow{"PlacementMemory", REQ_PLACEMENT, 7, 0x003, 3, 0, Placement::NoMemory, RC_NO_VIDEO_MEMORY, 8, 0x70F,
                   0x3303, 7, 7, true},
        FailureRow{"PlacementWidth", REQ_PLACEMENT | kChoices, 7, 0x003, 1, 2, Placement::TooWide, RC_TOO_WIDE, 8,
                   0x70F, 0x3303, kInput, kInput, true},
        // The same placements pass when they are not proposed.
        FailureRow{"PlacementNotProposed", kAllProposals & ~REQ_PLACEMENT, 8, 0x402, 2, 4, Placement::BadRect, RC_OK,
                   kInput, 0x402, 0x3303, kInput, kInput, true},
        FailureRow{"AllProposalsGood", kAllProposals, 8, 0xFFFFF905, 1, 4, Placement::Good, RC_OK, kInput, 0x105,
                   0x3303, kInput, kInput, true}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(NegotiateTest, ChangesNoStateAndCallsNoPlatform) {
    StreamFormat input = MarkedFormat();
    StreamFormat first = Scribbled();
    ASSERT_EQ(Negotiate(0, input, first), RC_OK);
    // As with a stream open and the surface locked.
    library::SetOpenStreamCount(1);
    library::SetLockCount(1);
    // Taken after the counts are set, so the comparison below covers them too.
    const zel::DriverState before = State();
    // Drops what opening the driver recorded, leaving only calls made by the negotiations.
    vd::ClearTrace();
    for (uint32_t request : {0u, kAllProposals, REQ_FLAGS}) {
        StreamFormat output = Scribbled();
        // The result is not checked, because refused requests must leave the state alone as well.
        Negotiate(request, input, output);
    }
    StreamFormat again = Scribbled();
    EXPECT_EQ(Negotiate(0, input, again), RC_OK);
    EXPECT_EQ(WordDiff(again, first), "");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // trace.
    EXPECT_TRUE(vd::Trace().empty()) << vd::Describe(vd::Trace().front());
    EXPECT_EQ(memcmp(&before, &State(), sizeof before), 0);
    // No real stream or lock stands behind these counts, so they return to zero before the fixture
    // is torn down.
    library::SetOpenStreamCount(0);
    library::SetLockCount(0);
}

TEST_F(NegotiateTest, TheAnswerFollowsTheDisplayTheDriverOpenedOn) {
    // One byte short of a 640 x 480 surface at two bytes a pixel: 614399 against 614400.
    table = OpenOnDisplay(
        {{&DisplayInfo::extentA, 800}, {&DisplayInfo::extentB, 0}, {&DisplayInfo::overlayMemory, 640 * 480 * 2 - 1}});
    StreamFormat input = MarkedFormat();
    // All three rectangles change together, so the target and source still fit the surface and
    // memory alone decides.
    input.placement.surfaceRect = input.placement.targetRect = input.placement.overlaySrcRect = Rect(0, 0, 640, 480);
    StreamFormat output = Scribbled();
    EXPECT_EQ(Negotiate(REQ_PLACEMENT, input, output), RC_NO_VIDEO_MEMORY);
    // The call failed, yet the capabilities are there, as they are filled before the placement is
    // tested.
    EXPECT_EQ(output.capabilities.extentALess1, 799u);
    // An extent of 0 less 1 wraps round in unsigned arithmetic; it is not held at 0.
    EXPECT_EQ(output.capabilities.extentBLess1, 0xFFFFFFFFu);
    EXPECT_EQ(output.capabilities.extentA, 800u);
    EXPECT_EQ(output.capabilities.extentB, 0u);
}

} // namespace
