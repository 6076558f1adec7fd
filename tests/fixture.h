// The suite's fixture: a freshly booted virtual display and the library as
// just loaded, before every test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "library_state.h"
#include "virtual_display/control.h"

using CallId = vd::CallId;

namespace vd {
inline void PrintTo(CallId id, std::ostream *os) { *os << CallName(id); }
} // namespace vd

// A step of a trace as the tests spell it: a call, or an escape by its code.
struct Step {
    Step(CallId call) : id(call) {}
    Step(uint32_t code) : id(CallId::ExtEscape), escape(code) {}
    bool operator==(const Step &other) const { return id == other.id && escape == other.escape; }
    bool operator!=(const Step &other) const { return !(*this == other); }

    CallId id;
    uint32_t escape = 0;
};
inline void PrintTo(const Step &step, std::ostream *os) {
    *os << (step.id == CallId::ExtEscape ? vd::EscapeName(step.escape) : vd::CallName(step.id));
}

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { Boot(Configured()); }

    // How the virtual DirectDraw behaves in this test; the fixtures of
    // InBothPersonalities choose it by their parameter.
    virtual vd::Personality DisplayPersonality() const { return vd::Personality::Default; }
    bool Documented() const { return DisplayPersonality() == vd::Personality::Documented; }

    // The default display in the test's personality.
    vd::Config Configured() const {
        vd::Config config;
        config.personality = DisplayPersonality();
        return config;
    }

    // Boots the display with another configuration; the library is reloaded
    // first, giving up what it holds.
    void Boot(const vd::Config &config) {
        library::Reload();
        ASSERT_TRUE(vd::Reset(config)) << "the display's objects are still held: " << vd::Live().Describe();
    }

    // Opens the driver, which must succeed.
    DriverTable *Open() {
        DriverTable *table = nullptr;
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OK);
        EXPECT_NE(table, nullptr);
        return table;
    }

    static int CountCalls(CallId id) { return static_cast<int>(vd::TraceOf(id).size()); }

    // The calls since the trace was last cleared; escapes by their codes.
    static std::vector<Step> Steps() {
        std::vector<Step> steps;
        for (const vd::Call &call : vd::Trace()) {
            steps.push_back(call.id == CallId::ExtEscape ? Step(call.escape) : Step(call.id));
        }
        return steps;
    }
};

// A fixture's tests run once in each personality of the virtual display.
template <typename Fixture>
class InBothPersonalities : public Fixture, public ::testing::WithParamInterface<vd::Personality> {
  protected:
    vd::Personality DisplayPersonality() const override { return this->GetParam(); }
};

const vd::Personality BOTH_PERSONALITIES[] = {vd::Personality::Default, vd::Personality::Documented};

inline const char *PersonalityName(vd::Personality personality) {
    return personality == vd::Personality::Documented ? "Documented" : "Default";
}
inline std::string PersonalityParamName(const ::testing::TestParamInfo<vd::Personality> &info) {
    return PersonalityName(info.param);
}

// The rows of a table of cases in each personality, with it in their
// personality member; a row marked documentedOnly makes a call only a
// documented DirectDraw is made, and runs there alone.
template <typename Row, size_t N> std::vector<Row> InEachPersonality(const Row (&rows)[N]) {
    std::vector<Row> all;
    for (vd::Personality personality : BOTH_PERSONALITIES) {
        for (Row row : rows) {
            if (!row.documentedOnly || personality == vd::Personality::Documented) {
                row.personality = personality;
                all.push_back(row);
            }
        }
    }
    return all;
}
