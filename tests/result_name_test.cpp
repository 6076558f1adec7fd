// zelResultName and zelResultNameInto as C++ and C99 hosts get them: every
// value has a name, an unknown value's text stays the calling thread's, and
// a caller's buffer is never written past its size.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "driver_api.h"

// C linkage keeps the name unmangled, so the call links to a function compiled as C.
extern "C" const char *zel_c_result_name(int32_t rc);

namespace {

struct Named {
    int32_t rc;
    const char *name;
};

// The table is written by hand: a code added to the API is not tested until it has a row here.
const Named kCodes[] = {
    {RC_OK, "RC_OK"},
    {RC_UNKNOWN_MESSAGE, "RC_UNKNOWN_MESSAGE"},
    {RC_OVERLAY_FAILED, "RC_OVERLAY_FAILED"},
    {RC_DIRECTDRAW_FAILED, "RC_DIRECTDRAW_FAILED"},
    {RC_NULL_POINTER, "RC_NULL_POINTER"},
    {RC_BAD_SIZE, "RC_BAD_SIZE"},
    {RC_NOT_SUPPORTED, "RC_NOT_SUPPORTED"},
    {RC_SURFACE_LOST, "RC_SURFACE_LOST"},
    {RC_NO_MEMORY, "RC_NO_MEMORY"},
    {RC_NO_VIDEO_MEMORY, "RC_NO_VIDEO_MEMORY"},
    {RC_BAD_REQUEST, "RC_BAD_REQUEST"},
    {RC_BAD_FLAGS, "RC_BAD_FLAGS"},
    {RC_BAD_OPTION, "RC_BAD_OPTION"},
    {RC_BAD_PIXEL_FORMAT, "RC_BAD_PIXEL_FORMAT"},
    {RC_BAD_PLACEMENT, "RC_BAD_PLACEMENT"},
    {RC_LOCK_STATE, "RC_LOCK_STATE"},
    {RC_TOO_WIDE, "RC_TOO_WIDE"},
    {RC_STREAMS_OPEN, "RC_STREAMS_OPEN"},
};

// Values between and beside the codes, and the ends of the range.
const Named kUnknown[] = {
    {-42, "unknown result -42"},
    {-2, "unknown result -2"},
    {-19, "unknown result -19"},
    {-25, "unknown result -25"},
    {1, "unknown result 1"},
    {QUERY_MODE_OFF, "unknown result 2"},
    {MSG_OPEN_DRIVER, "unknown result 16385"},
    {INT32_MAX, "unknown result 2147483647"},
    {INT32_MIN, "unknown result -2147483648"},
};

TEST(ResultName, EveryValueHasOneInCAndCxx) {
    for (const Named &code : kCodes) {
        EXPECT_STREQ(zelResultName(code.rc), code.name);
        EXPECT_STREQ(zel_c_result_name(code.rc), code.name);
    }
    for (const Named &value : kUnknown) {
        EXPECT_STREQ(zelResultName(value.rc), value.name);
        EXPECT_STREQ(zel_c_result_name(value.rc), value.name);
        // Strictly less, to leave room for the terminating zero. The longest text is INT32_MIN's
        // with 26 characters, so the size must be at least 27.
        EXPECT_LT(std::strlen(value.name), ZEL_RESULT_NAME_SIZE);
    }
}

// The pointers are kept while an unknown value is named. If a code's name were written to the
// storage that holds such a text, the later calls would overwrite it.
TEST(ResultName, ACodesNameOutlivesLaterCalls) {
    const char *cxx = zelResultName(RC_LOCK_STATE);
    const char *c = zel_c_result_name(RC_LOCK_STATE);
    zelResultName(-42);
    zel_c_result_name(-42);
    EXPECT_STREQ(cxx, "RC_LOCK_STATE");
    EXPECT_STREQ(c, "RC_LOCK_STATE");
}

TEST(ResultName, AnUnknownValuesTextIsTheCallingThreadsOwn) {
    const char *cxx = zelResultName(-42);
    const char *c = zel_c_result_name(-42);
    std::string other, otherC;
    // The results are copied into strings inside the thread, because a text that belongs to a
    // thread may not outlive it. The join comes before the checks, so the other thread's calls are
    // over when this one's pointers are read again.
    std::thread([&] {
        other = zelResultName(-43);
        otherC = zel_c_result_name(-43);
    }).join();
    EXPECT_EQ(other, "unknown result -43");
    EXPECT_EQ(otherC, "unknown result -43");
    EXPECT_STREQ(cxx, "unknown result -42");
    EXPECT_STREQ(c, "unknown result -42");
}

// The size counts the terminating zero: 1 leaves room for nothing else, 8 holds the seven letters
// of "unknown", and 19 exactly fits the 18 characters of the full text.
TEST(ResultName, IntoABufferWritesNoFurtherThanItsSize) {
    const struct {
        size_t size;
        const char *text;
    } cases[] = {{1, ""}, {8, "unknown"}, {19, "unknown result -42"}, {ZEL_RESULT_NAME_SIZE, "unknown result -42"}};
    for (const auto &each : cases) {
        // Eight bytes more than the largest size tried, so even that case has marked bytes behind
        // it to check.
        char buffer[ZEL_RESULT_NAME_SIZE + 8];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(zelResultNameInto(-42, buffer, each.size), buffer) << each.size;
        EXPECT_STREQ(buffer, each.text) << each.size;
        for (size_t i = each.size; i < sizeof buffer; ++i) {
            EXPECT_EQ(buffer[i], '#') << "size " << each.size << ", byte " << i;
        }
    }
    char buffer[ZEL_RESULT_NAME_SIZE] = "untouched";
    EXPECT_STREQ(zelResultNameInto(RC_TOO_WIDE, buffer, sizeof buffer), "RC_TOO_WIDE");
    EXPECT_STREQ(buffer, "untouched") << "a code's name is a constant, not the buffer";
    // With no room or no buffer there is nowhere to put the number, so the caller gets a fixed
    // text without it, never a null pointer.
    EXPECT_STREQ(zelResultNameInto(-42, buffer, 0), "unknown result");
    EXPECT_STREQ(zelResultNameInto(-42, nullptr, sizeof buffer), "unknown result");
    EXPECT_STREQ(buffer, "untouched");
}

} // namespace
