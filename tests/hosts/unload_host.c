/*
 * A host that loads libzel (at the path its argument gives, or by its
 * name), opens the driver and unloads the library with the driver open, for
 * the host checks' test of a driver left open at an unload.
 */
#include <dlfcn.h>
#include <stdio.h>

#include "driver_api.h"

int main(int argc, char **argv) {
    DriverTable *driver = NULL;
    ZelDriverProcFn driverProc = NULL;
    void *library = dlopen(argc > 1 ? argv[1] : ZEL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library != NULL) {
        /* As POSIX has it: a function's address through an object pointer. */
        *(void **)&driverProc = dlsym(library, "zelDriverProc");
    }
    if (driverProc == NULL || driverProc(MSG_OPEN_DRIVER, 0, &driver) != RC_OK) {
        fprintf(stderr, "unload host: %s\n", library == NULL ? dlerror() : "the driver did not open");
        return 1;
    }
    return dlclose(library) == 0 ? 0 : 1; /* the driver is left open */
}
