// The CPU module: the word decided from the processor's and the system's
// answers, as a table of both against the path each kernel family takes
// (a vector path only where the system saves its registers, whatever CPUID
// says); the system's answers as Linux gives them; this machine's word
// against the compiler's own runtime; and the mask reaching each family.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "cpu/cpu.h"
#include "cpu_mask.h"
#include "scanout/scanout.h"
#include "transfer/copy_rows.h"
#include "zel-play/convert.h"

namespace {

using cpu::Saves;

// Processors, as CPUID describes them: leaf 1's EAX, ECX (without OSXSAVE,
// which the system sets) and EDX, leaf 7's EBX, the vendor, and leaf 7's
// ECX.
struct Processor {
    const char *name;
    uint32_t leaf1Eax, leaf1Ecx, leaf1Edx, leaf7Ebx;
    bool amd;
    uint32_t leaf7Ecx;
};

constexpr uint32_t EDX_SSE = 1u << 25, EDX_SSE2 = 1u << 26;
constexpr uint32_t ECX_SSE41 = 1u << 19, ECX_OSXSAVE = 1u << 27, ECX_AVX = 1u << 28;
constexpr uint32_t EBX_AVX2 = 1u << 5, EBX_ERMS = 1u << 9, EBX_AVX512 = (1u << 16) | (1u << 30);
constexpr uint32_t ECX7_VBMI = 1u << 1;
constexpr uint32_t INTEL_FAMILY6 = 0x000306C3; // family 6 (Haswell's signature)
constexpr uint32_t ZEN = 0x00800F11;           // family 17h, model 01h
constexpr uint32_t ZEN2 = 0x00830F10;          // family 17h, model 31h
constexpr uint32_t ZEN4 = 0x00A10F11;          // family 19h, model 11h

constexpr Processor NO_CPUID{"no CPUID", 0, 0, 0, 0, false, 0};
constexpr Processor PENTIUM{"Pentium", 0x543, 0, 0x1BF, 0, false, 0};
constexpr Processor PENTIUM_III{"Pentium III", 0x673, 0, EDX_SSE, 0, false, 0};
constexpr Processor PENTIUM_4{"Pentium 4", 0xF29, 0, EDX_SSE | EDX_SSE2, 0, false, 0};
constexpr Processor CORE_2{"Core 2", 0x10676, ECX_SSE41, EDX_SSE | EDX_SSE2, 0, false, 0};
constexpr Processor HASWELL{
    "Haswell", INTEL_FAMILY6, ECX_SSE41 | ECX_AVX, EDX_SSE | EDX_SSE2, EBX_AVX2 | EBX_ERMS, false, 0};
constexpr Processor ZEN_1{"Zen", ZEN, ECX_SSE41 | ECX_AVX, EDX_SSE | EDX_SSE2, EBX_AVX2, true, 0};
constexpr Processor ZEN_2{"Zen 2", ZEN2, ECX_SSE41 | ECX_AVX, EDX_SSE | EDX_SSE2, EBX_AVX2, true, 0};
constexpr Processor SKYLAKE_X{
    "Skylake-X", 0x50654, ECX_SSE41 | ECX_AVX, EDX_SSE | EDX_SSE2, EBX_AVX2 | EBX_ERMS | EBX_AVX512, false, 0};

constexpr Processor ZEN_4{"Zen 4", ZEN4,     ECX_SSE41 | ECX_AVX, EDX_SSE | EDX_SSE2, EBX_AVX2 | EBX_ERMS | EBX_AVX512,
                          true,    ECX7_VBMI};

// What the system answers: its own answer for the SSE registers, whether it
// set OSXSAVE, and XCR0 (read only where it did).
struct System {
    const char *name;
    Saves sse;
    bool osxsave;
    uint32_t xcr0;
};

constexpr System NO_QUERY{"a system without the query", Saves::CANNOT_ANSWER, false, 0};
constexpr System SAVES_NO_SSE{"a system that saves no SSE (NT 4.0)", Saves::NO, false, 0};
constexpr System FXSAVE{"a system that saves SSE, without XSAVE (2000, XP)", Saves::YES, false, 0};
constexpr System XSAVE_SSE{"XSAVE of x87 and SSE alone", Saves::YES, true, 0x3};
constexpr System XSAVE_AVX{"XSAVE of AVX (7 SP1 on)", Saves::YES, true, 0x7};
constexpr System XSAVE_AVX512{"XSAVE of AVX-512", Saves::YES, true, 0xE7};
constexpr System XSAVE_X87{"XSAVE of x87 alone, the query saying SSE", Saves::YES, true, 0x1};
constexpr System XSAVE_QUERY_NO{"XSAVE of AVX, the query saying no SSE", Saves::NO, true, 0x7};
constexpr System XSAVE_NO_QUERY{"XSAVE of AVX, no query", Saves::CANNOT_ANSWER, true, 0x7};

cpu::Answers AnswersOf(const Processor &p, const System &s) {
    cpu::Answers a{};
    a.leaf1Eax = p.leaf1Eax;
    a.leaf1Ecx = p.leaf1Ecx | (s.osxsave ? ECX_OSXSAVE : 0);
    a.leaf1Edx = p.leaf1Edx;
    a.leaf7Ebx = p.leaf7Ebx;
    a.leaf7Ecx = p.leaf7Ecx;
    a.vendorAmd = p.amd;
    a.xcr0 = s.osxsave ? s.xcr0 : 0;
    a.sse = s.sse;
    return a;
}

struct Case {
    Processor processor;
    System system;
    zel::CopyPath copy;
    scanout::ScanoutPath scanout;
    play::ConvertPath convert;
};

constexpr zel::CopyPath C_PORTABLE = zel::COPY_PORTABLE, C_SSE2 = zel::COPY_SSE2, C_AVX = zel::COPY_AVX;
constexpr scanout::ScanoutPath S_PORTABLE = scanout::SCANOUT_PORTABLE, S_SSE41 = scanout::SCANOUT_SSE41,
                               S_AVX2 = scanout::SCANOUT_AVX2, S_AVX512 = scanout::SCANOUT_AVX512,
                               S_VBMI = scanout::SCANOUT_AVX512VBMI;
constexpr play::ConvertPath V_PORTABLE = play::CONVERT_PORTABLE, V_SSE2 = play::CONVERT_SSE2,
                            V_AVX2 = play::CONVERT_AVX2;

const Case CASES[] = {
    // The system that does not save SSE, or cannot say: portable, whatever CPUID says.
    {PENTIUM_4, SAVES_NO_SSE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {HASWELL, SAVES_NO_SSE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {SKYLAKE_X, SAVES_NO_SSE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {PENTIUM_4, NO_QUERY, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {HASWELL, NO_QUERY, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    // XSAVE does not overrule a system that says no, or cannot say, and an
    // XCR0 without SSE overrules one that says yes.
    {HASWELL, XSAVE_QUERY_NO, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {HASWELL, XSAVE_NO_QUERY, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {HASWELL, XSAVE_X87, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    // A system that saves SSE, and processors without enough of it.
    {NO_CPUID, FXSAVE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {PENTIUM, FXSAVE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {PENTIUM_III, FXSAVE, C_PORTABLE, S_PORTABLE, V_PORTABLE},
    {PENTIUM_4, FXSAVE, C_SSE2, S_PORTABLE, V_SSE2},
    {CORE_2, FXSAVE, C_SSE2, S_SSE41, V_SSE2},
    // AVX only where XCR0 says its registers are saved.
    {HASWELL, FXSAVE, C_SSE2, S_SSE41, V_SSE2},
    {HASWELL, XSAVE_SSE, C_SSE2, S_SSE41, V_SSE2},
    {HASWELL, XSAVE_AVX, C_AVX, S_AVX2, V_AVX2},
    {SKYLAKE_X, XSAVE_AVX, C_AVX, S_AVX2, V_AVX2},
    {SKYLAKE_X, XSAVE_AVX512, C_AVX, S_AVX512, V_AVX2},
    // VBMI's permutes of bytes only with AVX-512's registers saved.
    {ZEN_4, XSAVE_AVX512, C_AVX, S_VBMI, V_AVX2},
    {ZEN_4, XSAVE_AVX, C_AVX, S_AVX2, V_AVX2},
    // Zen and Zen+ split 32-byte accesses: frame copy keeps to 16 bytes there.
    {ZEN_1, XSAVE_AVX, C_SSE2, S_AVX2, V_AVX2},
    {ZEN_2, XSAVE_AVX, C_AVX, S_AVX2, V_AVX2},
};

TEST(CpuDecision, EachFamilyTakesAVectorPathOnlyWhereTheProcessorHasItAndTheSystemSavesIt) {
    for (const Case &c : CASES) {
        const uint32_t word = cpu::Decide(AnswersOf(c.processor, c.system));
        const std::string where = std::string(c.processor.name) + " on " + c.system.name;
        EXPECT_EQ(zel::CopyPathFor(word), c.copy) << where;
        EXPECT_EQ(scanout::ScanoutPathFor(word), c.scanout) << where;
        EXPECT_EQ(play::ConvertPathFor(word), c.convert) << where;
    }
}

// Scan-out's path for a screen: the fastest up to 2560 x 1440; past it,
// AVX2 for desktops of 4 bytes a pixel and AVX-512 without VBMI for fewer;
// a word without AVX-512 is not raised.
TEST(CpuDecision, ScanOutTakesAVX2ForLargeScreensOfFourBytesAPixel) {
    const uint32_t avx512 = cpu::Decide(AnswersOf(SKYLAKE_X, XSAVE_AVX512));
    const uint32_t vbmi = cpu::Decide(AnswersOf(ZEN_4, XSAVE_AVX512));
    const uint32_t avx2 = cpu::Decide(AnswersOf(HASWELL, XSAVE_AVX));
    const struct {
        uint32_t word;
        uint64_t pixels;
        uint32_t bytes;
        scanout::ScanoutPath path;
    } cases[] = {
        {avx512, 2560 * 1440, 4, scanout::SCANOUT_AVX512},   {avx512, 2560 * 1440 + 1, 4, scanout::SCANOUT_AVX2},
        {avx512, 7680 * 4320, 4, scanout::SCANOUT_AVX2},     {avx512, 7680 * 4320, 2, scanout::SCANOUT_AVX512},
        {avx512, 3840 * 2160, 3, scanout::SCANOUT_AVX512},   {avx2, 3840 * 2160, 4, scanout::SCANOUT_AVX2},
        {avx2, 1024 * 768, 4, scanout::SCANOUT_AVX2},        {vbmi, 2560 * 1440, 4, scanout::SCANOUT_AVX512VBMI},
        {vbmi, 2560 * 1440, 2, scanout::SCANOUT_AVX512VBMI}, {vbmi, 3840 * 2160, 4, scanout::SCANOUT_AVX2},
        {vbmi, 3840 * 2160, 2, scanout::SCANOUT_AVX512},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scanout::ScanoutPathForScreen(c.word, c.pixels, c.bytes), c.path) << c.pixels << " x " << c.bytes;
    }
}

TEST(CpuDecision, FastStringsNeedNoRegistersOfTheSystem) {
    EXPECT_NE(cpu::Decide(AnswersOf(HASWELL, SAVES_NO_SSE)) & cpu::FAST_STRINGS, 0u);
    EXPECT_EQ(cpu::Decide(AnswersOf(ZEN_1, XSAVE_AVX)) & cpu::FAST_STRINGS, 0u);
}

TEST(CpuDecision, LinuxHardwareCapabilitiesAnswerForTheSseRegisters) {
    EXPECT_EQ(cpu::SseFromHardwareCapabilities(0), Saves::CANNOT_ANSWER);
    EXPECT_EQ(cpu::SseFromHardwareCapabilities(0x078BFBFF), Saves::YES); // leaf 1's EDX of an SSE2 processor
    EXPECT_EQ(cpu::SseFromHardwareCapabilities(0x0183FBFF), Saves::NO);  // SSE cleared by the kernel
}

// This machine's answers, as the compiler's runtime reads them too (it asks
// XCR0 for AVX and AVX-512, and nothing of the system for SSE).
TEST(CpuDecision, ThisMachinesWordIsWhatTheCompilersRuntimeSays) {
    const uint32_t word = cpu::Decide(cpu::Ask());
    __builtin_cpu_init();
    EXPECT_EQ((word & cpu::SSE2) != 0, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ((word & cpu::SSE41) != 0, __builtin_cpu_supports("sse4.1") != 0);
    EXPECT_EQ((word & cpu::AVX) != 0, __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ((word & cpu::AVX2) != 0, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ((word & cpu::AVX512BW) != 0, __builtin_cpu_supports("avx512bw") != 0);
    EXPECT_EQ((word & cpu::AVX512VBMI) != 0, __builtin_cpu_supports("avx512vbmi") != 0);
    EXPECT_EQ(cpu::Features(), word);
}

TEST(CpuMask, EachFamilyChoosesFromTheMaskedWordAtItsNextCall) {
    const uint32_t whole = cpu::Features();
    {
        const library::MaskedCpu mask(cpu::SSE2);
        EXPECT_EQ(cpu::Features(), whole & cpu::SSE2);
        EXPECT_EQ(zel::SupportedCopyPath(), zel::CopyPathFor(whole & cpu::SSE2));
        EXPECT_EQ(play::SupportedConvertPath(), play::ConvertPathFor(whole & cpu::SSE2));
        EXPECT_FALSE(zel::CopyPathRuns(zel::COPY_AVX));
        EXPECT_FALSE(play::ConvertPathRuns(play::CONVERT_AVX2));
    }
    {
        const library::MaskedCpu mask(0);
        EXPECT_EQ(zel::SupportedCopyPath(), zel::COPY_PORTABLE);
        EXPECT_EQ(play::SupportedConvertPath(), play::CONVERT_PORTABLE);
    }
    EXPECT_EQ(cpu::Features(), whole);
    EXPECT_EQ(zel::SupportedCopyPath(), zel::CopyPathFor(whole));
}

} // namespace
