// libzel.so loaded as a host loads it: dlopen, zelDriverProc, nothing else.
#include <dlfcn.h>

#include "fixture.h"

namespace {

TEST_F(DisplayTest, AHostLoadsTheLibraryAndOpensTheDriver) {
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call, and RTLD_LOCAL
    // keeps the library's names out of later lookups.
    void *library = dlopen(ZEL_LIBRARY_DIR "/" ZEL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto proc = reinterpret_cast<ZelDriverProcFn>(dlsym(library, "zelDriverProc"));
    ASSERT_NE(proc, nullptr);
    // The mangled name of zel::driverState; dlsym finds only exported symbols, so exporting the
    // state fails here.
    EXPECT_EQ(dlsym(library, "_ZN3zel11driverStateE"), nullptr) << "the library's state stays inside";

    DriverTable *table = nullptr;
    ASSERT_EQ(proc(MSG_OPEN_DRIVER, 0, &table), RC_OK);
    EXPECT_EQ(table->size, 32u);
    EXPECT_EQ(table->QueryStatus(table), 1);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    dlclose(library);
}

} // namespace
