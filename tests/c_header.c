/* The public headers as a C host sees them: they compile, and their layout
 * asserts hold in C as well. */
#include "driver_api.h"
#include "escape_answers.h"
#include "escape_protocol.h"
#include "format_rules.h"
#ifdef _WIN32
#include "escape_responder.h"
#else
#include "virtual_display.h"
#endif

int zel_c_driver_sees_params(const OverlayParams *params) {
    return params->windowRect.left <= params->windowRect.right;
}

int zel_c_host_sees_table(const DriverTable *table) { return table->size == DRIVER_TABLE_SIZE && table->zero == 0; }

/* zelResultName as a C99 host gets it, through the storage a C99 compiler
 * has for a thread's own. */
const char *zel_c_result_name(int32_t rc) { return zelResultName(rc); }

/* The escapes answered as the escape responder, built in C, answers them. */
int zel_c_answer_escape(const ZelEscapeDriver *driver, uint32_t code, int inputSize, const void *input, int outputSize,
                        void *output) {
    return zelAnswerEscape(driver, code, inputSize, input, outputSize, output);
}
