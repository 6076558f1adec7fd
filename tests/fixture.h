// The suite's fixture: a freshly booted virtual display and the library as
// just loaded, before every test.
#pragma once

#include <gtest/gtest.h>

#include "driver/driver_state.h"
#include "virtual_display/control.h"

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { Boot(vd::Config{}); }

    // Boots the display with another configuration; the library is reloaded.
    void Boot(const vd::Config &config) {
        vd::Reset(config);
        zel::driverState = zel::DriverState{};
    }

    // Opens the driver, which must succeed.
    DriverTable *Open() {
        DriverTable *table = nullptr;
        EXPECT_EQ(zelDriverProc(MSG_OPEN_DRIVER, 0, &table), RC_OK);
        EXPECT_NE(table, nullptr);
        return table;
    }

    static int CountCalls(const std::string &name) { return static_cast<int>(vd::TraceOf(name).size()); }
};
