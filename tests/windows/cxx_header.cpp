// The public headers as a C++ host sees them beside the real <windows.h>:
// the table entries are called through their typed __stdcall slots.
#include "driver_api.h"
#include "escape_responder.h"

int32_t zelCxxHostCloses(DriverTable *table) { return table->CloseDriver(table); }
