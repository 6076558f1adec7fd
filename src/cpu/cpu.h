// The processor's features as this process may use them: one word of the
// features the processor has and the system saves the registers of, asked
// of both in cpu.cpp and nowhere else. Every kernel family (frame copy,
// scan-out, zel-play's conversion) chooses its path from the word by the
// one policy, Fastest. A vector instruction set runs only where the system
// saves its registers across a thread switch: an older system that does not
// leaves them to fault, whatever CPUID says.
//
// The library reads no environment: tests and benchmarks narrow the word
// through MaskFeatures, which the product never calls. Each program or
// shared library linked with the module has its own word and mask.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cpu {

// The bits of the word.
enum Feature : uint32_t {
    SSE2 = 1u << 0,         // 128-bit integer vectors
    SSE41 = 1u << 1,        // SSE4.1 (with SSE3 and SSSE3)
    AVX = 1u << 2,          // 256-bit vectors
    AVX2 = 1u << 3,         // 256-bit integer vectors
    AVX512BW = 1u << 4,     // 512-bit vectors, with their byte and word instructions
    FAST_STRINGS = 1u << 5, // rep movsb is fast (ERMS); no registers of its own
    // 32-byte loads and stores run whole: not so on AMD's Zen and Zen+
    // (family 17h before model 30h), which run each as two 16-byte halves.
    WHOLE_WIDE_ACCESS = 1u << 6,
    AVX512VBMI = 1u << 7, // bytes permuted across 512 bits (VBMI), with AVX512BW
};
constexpr uint32_t ALL_FEATURES = (1u << 8) - 1;

// The word: what this processor and system run, narrowed by the mask.
// Asked at the first call, which any thread may make (those that meet
// there ask alike and keep the same word).
uint32_t Features();

// The last-level cache's bytes as the processor reports them, as the cores
// of one complex share it (CPUID: the largest level of leaf 4, or on AMD of
// leaf 0x8000001D, else its leaf 0x80000006), 0 where it cannot tell; for choices by a block's size
// (frame copy streams what both its sides cannot keep there). Asked at
// the first call, as Features.
uint32_t LastLevelCacheBytes();

inline bool Holds(uint32_t word, uint32_t needs) { return (word & needs) == needs; }
inline bool Has(uint32_t needs) { return Holds(Features(), needs); }

// A kernel family numbers its paths slowest first, from its portable path,
// 0, and gives each the features it needs (needs[path]; the portable path
// none).
template <typename Path, size_t N> bool Runs(const uint32_t (&needs)[N], Path path) {
    return static_cast<size_t>(path) < N && Has(needs[path]);
}

// The policy of every kernel family: the fastest of its paths whose
// features the word holds.
template <typename Path, size_t N> Path Fastest(const uint32_t (&needs)[N], uint32_t word) {
    size_t path = N - 1;
    while (path > 0 && !Holds(word, needs[path])) {
        --path;
    }
    return static_cast<Path>(path);
}

// ---- The answers the word is decided from ----

// The system's own answer whether it saves the SSE registers.
enum class Saves : uint8_t { CANNOT_ANSWER, NO, YES };

struct Answers {
    // CPUID: leaf 1's EAX (family and model), ECX and EDX, leaf 7's EBX
    // and ECX; zero where the processor has no such leaf. vendorAmd: leaf 0
    // says "AuthenticAMD".
    uint32_t leaf1Eax, leaf1Ecx, leaf1Edx, leaf7Ebx, leaf7Ecx;
    bool vendorAmd;
    // XCR0, the register state the system has XSAVE manage: read by XGETBV
    // only where leaf 1 says OSXSAVE (the system enabled it); 0 elsewhere.
    uint32_t xcr0;
    // The SSE registers. Windows: its processor-feature query (looked up
    // at run time; an older system may lack it). Linux: XCR0 where OSXSAVE
    // is set, the kernel's hardware capabilities otherwise.
    Saves sse;
};

// The word the answers give, before the mask: a vector set where the
// processor has it and the system saves its registers (SSE's by its own
// answer, and by XCR0 too where OSXSAVE is set; AVX's and AVX-512's by XCR0
// alone).
uint32_t Decide(const Answers &answers);

// The processor's and this system's answers.
Answers Ask();

// The system's answer from Linux's hardware capabilities (getauxval's
// AT_HWCAP): leaf 1's EDX as the kernel enabled it, 0 where it cannot tell.
Saves SseFromHardwareCapabilities(unsigned long hwcap);

#if defined(_WIN32)
// Windows' IsProcessorFeaturePresent, or null where the system lacks it.
typedef int(__stdcall *ProcessorFeatureQuery)(unsigned long feature);
ProcessorFeatureQuery FindProcessorFeatureQuery();
Saves SseFromProcessorFeatureQuery(ProcessorFeatureQuery query);
#endif

// Tests and benchmarks alone: the word is from now on the answers' word
// narrowed to keep (ALL_FEATURES: the whole word again). The kernel
// families ask at every choice, so the mask holds from their next one.
void MaskFeatures(uint32_t keep);

} // namespace cpu
