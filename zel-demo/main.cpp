// zel-demo: a host that loads libzel.so, opens the driver on the virtual
// display, queries it and closes it, naming every result.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver_api.h"
#include "virtual_display/control.h"

namespace {

bool traceCalls = false;

void Fail(const char *step, int32_t rc) {
    const char *name = zelResultName(rc);
    fprintf(stderr, "zel-demo: %s failed: %s (%d)\n", step, name != nullptr ? name : "unknown code", rc);
    exit(1);
}

void Step(const char *step, int32_t rc) {
    const char *name = zelResultName(rc);
    printf("%-16s %s\n", step, name != nullptr ? name : "?");
    if (rc != RC_OK) {
        Fail(step, rc);
    }
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--trace") == 0) {
            traceCalls = true;
        } else {
            printf("usage: zel-demo [--trace]\n");
            return strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (traceCalls) {
        vd::SetTraceListener([](const vd::Call &call) { printf("  | %s\n", vd::Describe(call).c_str()); });
    }
    const char *path = ZEL_LIBRARY_DIR "/libzel.so";
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "zel-demo: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    auto driverProc = reinterpret_cast<ZelDriverProcFn>(dlsym(library, "zelDriverProc"));
    if (driverProc == nullptr) {
        fprintf(stderr, "zel-demo: %s exports no zelDriverProc\n", path);
        return 1;
    }
    DriverTable *driver = nullptr;
    Step("open driver", driverProc(MSG_OPEN_DRIVER, 0, &driver));
    const int32_t status = driver->QueryStatus(driver);
    printf("%-16s %d\n", "QueryStatus", status);
    if (status != 1 && status != 2) {
        Fail("QueryStatus", status);
    }
    Step("CloseDriver", driver->CloseDriver(driver));
    dlclose(library);
    return 0;
}
