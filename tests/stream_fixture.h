// A fixture with the driver open, for the stream and overlay tests.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "records.h"
#include "stream/stream.h"

class StreamTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        table = Open();
    }

    // Opens a stream, which must succeed.
    StreamTable *OpenOk(const StreamFormat &format = records::Format()) {
        StreamTable *stream = nullptr;
        EXPECT_EQ(table->OpenStream(table, &format, &stream), RC_OK);
        EXPECT_NE(stream, nullptr);
        return stream;
    }

    // Closes the streams and the driver, and finds nothing left behind and,
    // on a documented DirectDraw, no surface memory written while unlocked.
    void CloseEverything(std::initializer_list<StreamTable *> streams) {
        for (StreamTable *stream : streams) {
            EXPECT_EQ(stream->CloseStream(stream), RC_OK);
        }
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
        EXPECT_EQ(vd::UseAfterRelease(), 0);
        EXPECT_EQ(vd::UnlockedWrites(), 0);
    }

    static std::vector<OverlayParams> OverlayParamsSent() {
        std::vector<OverlayParams> sent;
        for (const vd::Call &call : vd::Escapes()) {
            if (call.escape == ESC_SET_OVERLAY) {
                sent.push_back(vd::InputAs<OverlayParams>(call));
            }
        }
        return sent;
    }

    static std::vector<vd::Call> EscapesOf(uint32_t code) {
        std::vector<vd::Call> sent;
        for (const vd::Call &call : vd::Escapes()) {
            if (call.escape == code) {
                sent.push_back(call);
            }
        }
        return sent;
    }

    static bool SameRect(const RECT &a, const ZelRect &b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    DriverTable *table = nullptr;
};
