// The one place that asks the processor (CPUID, XGETBV) and the system
// (Windows' processor-feature query, Linux's hardware capabilities) what
// may run, and decides the word from their answers.
#include "cpu/cpu.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define ZEL_CPU_X86 1
#else
#define ZEL_CPU_X86 0
#endif

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#endif

namespace cpu {
namespace {

// CPUID's bits.
constexpr uint32_t LEAF1_EDX_SSE = 1u << 25, LEAF1_EDX_SSE2 = 1u << 26;
constexpr uint32_t LEAF1_ECX_SSE41 = 1u << 19, LEAF1_ECX_OSXSAVE = 1u << 27, LEAF1_ECX_AVX = 1u << 28;
constexpr uint32_t LEAF7_EBX_AVX2 = 1u << 5, LEAF7_EBX_ERMS = 1u << 9, LEAF7_EBX_AVX512F = 1u << 16,
                   LEAF7_EBX_AVX512BW = 1u << 30, LEAF7_ECX_AVX512VBMI = 1u << 1;
// XCR0's: the SSE registers, the upper halves of the AVX ones, and
// AVX-512's mask registers, upper halves and upper sixteen registers.
constexpr uint32_t XCR0_SSE = 1u << 1, XCR0_AVX = 1u << 2, XCR0_AVX512 = 7u << 5;

// The word once asked, with ASKED set; 0 before. Every thread that finds 0
// asks and stores the same word.
constexpr uint32_t ASKED = 1u << 31;
uint32_t asked = 0;
uint32_t keep = ALL_FEATURES;

bool Set(uint32_t word, uint32_t bits) { return (word & bits) == bits; }

#if ZEL_CPU_X86
// XGETBV is an instruction of later processors than the DLL's floor: run
// only where CPUID says OSXSAVE, in a function of its own.
__attribute__((noinline)) uint32_t ReadXcr0() {
    uint32_t low, high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}
#endif

} // namespace

uint32_t Decide(const Answers &a) {
    const bool osxsave = Set(a.leaf1Ecx, LEAF1_ECX_OSXSAVE);
    const bool sseSaved = a.sse == Saves::YES && (!osxsave || Set(a.xcr0, XCR0_SSE));
    const bool avxSaved = sseSaved && osxsave && Set(a.xcr0, XCR0_SSE | XCR0_AVX);
    const bool avx512Saved = avxSaved && Set(a.xcr0, XCR0_AVX512);
    uint32_t word = 0;
    if (sseSaved && Set(a.leaf1Edx, LEAF1_EDX_SSE | LEAF1_EDX_SSE2)) {
        word |= SSE2;
    }
    if ((word & SSE2) != 0 && Set(a.leaf1Ecx, LEAF1_ECX_SSE41)) {
        word |= SSE41;
    }
    if (avxSaved && (word & SSE2) != 0 && Set(a.leaf1Ecx, LEAF1_ECX_AVX)) {
        word |= AVX;
    }
    if ((word & AVX) != 0 && Set(a.leaf7Ebx, LEAF7_EBX_AVX2)) {
        word |= AVX2;
    }
    if (avx512Saved && (word & AVX2) != 0 && Set(a.leaf7Ebx, LEAF7_EBX_AVX512F | LEAF7_EBX_AVX512BW)) {
        word |= AVX512BW;
    }
    if ((word & AVX512BW) != 0 && Set(a.leaf7Ecx, LEAF7_ECX_AVX512VBMI)) {
        word |= AVX512VBMI;
    }
    if (Set(a.leaf7Ebx, LEAF7_EBX_ERMS)) {
        word |= FAST_STRINGS;
    }
    const uint32_t family = ((a.leaf1Eax >> 8) & 0xF) + ((a.leaf1Eax >> 20) & 0xFF);
    const uint32_t model = ((a.leaf1Eax >> 4) & 0xF) | ((a.leaf1Eax >> 12) & 0xF0);
    if (!(a.vendorAmd && family == 0x17 && model < 0x30)) {
        word |= WHOLE_WIDE_ACCESS;
    }
    return word;
}

Saves SseFromHardwareCapabilities(unsigned long hwcap) {
    if (hwcap == 0) {
        return Saves::CANNOT_ANSWER;
    }
    return (hwcap & LEAF1_EDX_SSE) != 0 ? Saves::YES : Saves::NO;
}

#if defined(_WIN32)
ProcessorFeatureQuery FindProcessorFeatureQuery() {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<ProcessorFeatureQuery>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsProcessorFeaturePresent")));
}

Saves SseFromProcessorFeatureQuery(ProcessorFeatureQuery query) {
    if (query == nullptr) {
        return Saves::CANNOT_ANSWER;
    }
    // The SSE registers: saved where the system says SSE is available.
    return query(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0 ? Saves::YES : Saves::NO;
}
#endif

Answers Ask() {
    Answers a{};
#if ZEL_CPU_X86
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid finds first whether the processor has CPUID at all.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return a;
    }
    a.vendorAmd = ebx == 0x68747541 && edx == 0x69746e65 && ecx == 0x444d4163; // "AuthenticAMD"
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        a.leaf1Eax = eax;
        a.leaf1Ecx = ecx;
        a.leaf1Edx = edx;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        a.leaf7Ebx = ebx;
        a.leaf7Ecx = ecx;
    }
    const bool osxsave = Set(a.leaf1Ecx, LEAF1_ECX_OSXSAVE);
    if (osxsave) {
        a.xcr0 = ReadXcr0();
    }
#if defined(_WIN32)
    a.sse = SseFromProcessorFeatureQuery(FindProcessorFeatureQuery());
#elif defined(__linux__)
    a.sse =
        osxsave ? (Set(a.xcr0, XCR0_SSE) ? Saves::YES : Saves::NO) : SseFromHardwareCapabilities(getauxval(AT_HWCAP));
#endif
#endif
    return a;
}

uint32_t Features() {
    uint32_t word = __atomic_load_n(&asked, __ATOMIC_RELAXED);
    if (word == 0) {
        word = Decide(Ask()) | ASKED;
        __atomic_store_n(&asked, word, __ATOMIC_RELAXED);
    }
    return word & __atomic_load_n(&keep, __ATOMIC_RELAXED) & ALL_FEATURES;
}

void MaskFeatures(uint32_t kept) { __atomic_store_n(&keep, kept, __ATOMIC_RELAXED); }

namespace {

#if ZEL_CPU_X86
// The largest cache that a leaf of deterministic cache parameters describes
// (Intel's leaf 4, AMD's 0x8000001D: one sub-leaf a cache, to the first of
// type 0), 0 where the processor has no such leaf.
uint32_t LargestCacheOfLeaf(unsigned leaf) {
    unsigned eax, ebx, ecx, edx;
    uint32_t largest = 0;
    for (unsigned index = 0; index < 16 && __get_cpuid_count(leaf, index, &eax, &ebx, &ecx, &edx) != 0; ++index) {
        if ((eax & 0x1F) == 0) {
            break;
        }
        const uint64_t bytes = static_cast<uint64_t>((ebx >> 22) + 1) * (((ebx >> 12) & 0x3FF) + 1) *
                               ((ebx & 0xFFF) + 1) * (static_cast<uint64_t>(ecx) + 1);
        if (bytes > largest && bytes <= UINT32_MAX) {
            largest = static_cast<uint32_t>(bytes);
        }
    }
    return largest;
}
#endif

// The cache as the cores of one complex share it: AMD's leaf 0x80000006
// gives the L3 of the whole package (384 MiB on an EPYC whose complexes
// hold 32 MiB each), so there it is the last resort.
uint32_t AskCacheBytes() {
#if ZEL_CPU_X86
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    if (!(ebx == 0x68747541 && edx == 0x69746e65 && ecx == 0x444d4163)) { // "AuthenticAMD"
        return LargestCacheOfLeaf(4);
    }
    constexpr unsigned EXT_ECX_TOPOEXT = 1u << 22;
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & EXT_ECX_TOPOEXT) != 0) {
        const uint32_t bytes = LargestCacheOfLeaf(0x8000001D);
        if (bytes != 0) {
            return bytes;
        }
    }
    if (__get_cpuid(0x80000006, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    const uint32_t l3 = (edx >> 18) * 512 * 1024, l2 = (ecx >> 16) * 1024;
    return l3 != 0 ? l3 : l2;
#else
    return 0;
#endif
}

// The size once asked, plus one (0: not asked yet).
uint32_t cacheAsked = 0;

} // namespace

uint32_t LastLevelCacheBytes() {
    uint32_t answer = __atomic_load_n(&cacheAsked, __ATOMIC_RELAXED);
    if (answer == 0) {
        answer = AskCacheBytes() | 1u; // sizes are even: the low bit marks the answer
        __atomic_store_n(&cacheAsked, answer, __ATOMIC_RELAXED);
    }
    return answer & ~1u;
}

} // namespace cpu
