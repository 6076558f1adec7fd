// For the format tests: a driver opened on a display of given limits, and a
// word-by-word comparison of records.
#pragma once

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "driver_api.h"
#include "fixture.h"
#include "records.h"

// The words in which two records differ, as "+offset: actual (expected ...)",
// or "" when they are the same.
template <typename T> std::string WordDiff(const T &actual, const T &expected) {
    static_assert(sizeof(T) % 4 == 0, "records are whole words");
    uint32_t a[sizeof(T) / 4], e[sizeof(T) / 4];
    memcpy(a, &actual, sizeof a);
    memcpy(e, &expected, sizeof e);
    std::string diff;
    for (size_t i = 0; i < sizeof a / 4; ++i) {
        if (a[i] != e[i]) {
            char line[64];
            snprintf(line, sizeof line, "+%zu: 0x%X (expected 0x%X)\n", i * 4, a[i], e[i]);
            diff += line;
        }
    }
    return diff;
}

class FormatTest : public DisplayTest {
  protected:
    // The driver a test left open closes, and nothing of the display is left.
    void TearDown() override {
        if (DriverTable *open = library::State().openTable; open != nullptr) {
            EXPECT_EQ(open->CloseDriver(open), RC_OK);
        }
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    }

    // A word of the display's DisplayInfo and the value it boots with.
    using InfoWord = std::pair<uint32_t DisplayInfo::*, uint32_t>;

    // Boots a display whose DisplayInfo holds these words, the default's
    // elsewhere, and opens the driver on it.
    DriverTable *OpenOnDisplay(std::initializer_list<InfoWord> words) {
        vd::Config config;
        for (const InfoWord &word : words) {
            config.info.*word.first = word.second;
        }
        Boot(config);
        return Open();
    }
};
