// The two kinds of answer the library handles: its own result codes, which
// the table entries give the host, and DirectDraw's, which the display side
// reads. Both are 32-bit integers, 0 for success; each has a type of its
// own, so that one passed for the other does not compile. The table
// entries still answer the plain int32_t of their C ABI.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "driver_api.h"
#include "platform/platform.h"

namespace zel {

// One of driver_api.h's RC_ codes, on its way up to the entry that answers it.
struct ResultCode {
    int32_t code;
};
static_assert(sizeof(ResultCode) == 4, "ResultCode");

constexpr ResultCode RESULT_OK{RC_OK};

constexpr bool Ok(ResultCode result) { return result.code == RC_OK; }

// What a DirectDraw call answered, as the library's own functions pass it on.
struct DdResult {
    HRESULT value;
};
static_assert(sizeof(DdResult) == 4, "DdResult");

constexpr DdResult DD_DONE{DD_OK};

constexpr bool Ok(DdResult result) { return result.value == DD_OK; }
// The surface lost its memory: restoring it may let the call be made again.
constexpr bool Lost(DdResult result) { return result.value == DDERR_SURFACELOST; }

// Neither passes for the other, nor a bare integer for either.
static_assert(!std::is_convertible<DdResult, ResultCode>::value && !std::is_convertible<ResultCode, DdResult>::value &&
                  !std::is_convertible<HRESULT, ResultCode>::value && !std::is_convertible<int32_t, DdResult>::value &&
                  !std::is_convertible<ResultCode, int32_t>::value && !std::is_convertible<DdResult, HRESULT>::value,
              "result types apart");

} // namespace zel
