/* The public header as a C host sees it: it compiles, and its layout asserts
 * hold in C as well. */
#include "driver_api.h"

int zel_c_host_sees_table(const DriverTable *table) { return table->size == 32 && table->zero == 0; }
