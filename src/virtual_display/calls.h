// The platform calls the virtual display serves, by identity: what its trace
// records, what faults are armed on, and what the window and the C controls
// tell apart. Their names, as the trace and the C controls give them, are in
// one table here and nowhere else.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vd {

enum class CallId : uint8_t {
    CreateDCA,
    DeleteDC,
    ExtEscape,
    GlobalAlloc,
    GlobalLock,
    GlobalUnlock,
    GlobalFree,
    timeGetTime,
    Sleep,
    DirectDrawCreate,
    DirectDrawRelease,
    SetCooperativeLevel,
    CreateSurface,
    DuplicateSurface,
    SurfaceRelease,
    Blt,
    GetSurfaceDesc,
    Lock,
    Unlock,
    SetColorKey,
    UpdateOverlay,
    IsLost,
    Restore,
    // Not a call: every call that can fail, for arming faults and counting
    // the ones that struck.
    Any,
};

// How a call's result reads in its description: a handle or a flag in
// hexadecimal, a count or a number in decimal, or an HRESULT by its name.
enum class ResultReads : uint8_t { Hex, Decimal, Code };

struct CallInfo {
    CallId id;
    const char *name;
    ResultReads result;
};

// In the order of CallId.
constexpr CallInfo CALLS[] = {
    {CallId::CreateDCA, "CreateDCA", ResultReads::Hex},
    {CallId::DeleteDC, "DeleteDC", ResultReads::Hex},
    {CallId::ExtEscape, "ExtEscape", ResultReads::Decimal},
    {CallId::GlobalAlloc, "GlobalAlloc", ResultReads::Hex},
    {CallId::GlobalLock, "GlobalLock", ResultReads::Hex},
    {CallId::GlobalUnlock, "GlobalUnlock", ResultReads::Hex},
    {CallId::GlobalFree, "GlobalFree", ResultReads::Hex},
    {CallId::timeGetTime, "timeGetTime", ResultReads::Decimal},
    {CallId::Sleep, "Sleep", ResultReads::Decimal},
    {CallId::DirectDrawCreate, "DirectDrawCreate", ResultReads::Code},
    {CallId::DirectDrawRelease, "IDirectDraw::Release", ResultReads::Decimal},
    {CallId::SetCooperativeLevel, "IDirectDraw::SetCooperativeLevel", ResultReads::Code},
    {CallId::CreateSurface, "IDirectDraw::CreateSurface", ResultReads::Code},
    {CallId::DuplicateSurface, "IDirectDraw::DuplicateSurface", ResultReads::Code},
    {CallId::SurfaceRelease, "IDirectDrawSurface::Release", ResultReads::Decimal},
    {CallId::Blt, "IDirectDrawSurface::Blt", ResultReads::Code},
    {CallId::GetSurfaceDesc, "IDirectDrawSurface::GetSurfaceDesc", ResultReads::Code},
    {CallId::Lock, "IDirectDrawSurface::Lock", ResultReads::Code},
    {CallId::Unlock, "IDirectDrawSurface::Unlock", ResultReads::Code},
    {CallId::SetColorKey, "IDirectDrawSurface::SetColorKey", ResultReads::Code},
    {CallId::UpdateOverlay, "IDirectDrawSurface::UpdateOverlay", ResultReads::Code},
    {CallId::IsLost, "IDirectDrawSurface::IsLost", ResultReads::Code},
    {CallId::Restore, "IDirectDrawSurface::Restore", ResultReads::Code},
    {CallId::Any, "any call", ResultReads::Hex},
};

constexpr bool InCallIdOrder() {
    for (size_t i = 0; i < sizeof CALLS / sizeof CALLS[0]; ++i) {
        if (static_cast<size_t>(CALLS[i].id) != i) {
            return false;
        }
    }
    return static_cast<size_t>(CallId::Any) + 1 == sizeof CALLS / sizeof CALLS[0];
}
static_assert(InCallIdOrder(), "CALLS holds every CallId once, in its order");

constexpr const CallInfo &InfoOf(CallId id) { return CALLS[static_cast<size_t>(id)]; }
constexpr const char *CallName(CallId id) { return InfoOf(id).name; }

} // namespace vd
