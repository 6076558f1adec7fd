// The public header as a C++ host sees it beside the real <windows.h>: the
// table entries are called through their typed __stdcall slots.
#include "driver_api.h"

int32_t zelCxxHostCloses(DriverTable *table) { return table->CloseDriver(table); }
