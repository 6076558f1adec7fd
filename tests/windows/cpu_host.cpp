// The CPU module as Windows answers it, under Wine: the system's own
// processor-feature query is found at run time and asked for the SSE
// registers; without it, or where it says no, no vector path runs, whatever
// CPUID says; and this system's word has what the processor has.
#include <stdio.h>
#include <windows.h>

#include "cpu/cpu.h"

namespace {

int failures = 0;

void Check(bool holds, const char *what) {
    if (!holds) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

unsigned long asked = 0;

int __stdcall SaysNo(unsigned long feature) {
    asked = feature;
    return 0;
}

int __stdcall SaysYes(unsigned long feature) {
    asked = feature;
    return 1;
}

} // namespace

int main() {
    const cpu::ProcessorFeatureQuery query = cpu::FindProcessorFeatureQuery();
    Check(query != nullptr, "kernel32 has IsProcessorFeaturePresent");
    Check(cpu::SseFromProcessorFeatureQuery(nullptr) == cpu::Saves::CANNOT_ANSWER,
          "a system without the query cannot answer");
    Check(cpu::SseFromProcessorFeatureQuery(SaysNo) == cpu::Saves::NO && asked == PF_XMMI_INSTRUCTIONS_AVAILABLE,
          "the query is asked whether SSE is available, and its no is kept");
    Check(cpu::SseFromProcessorFeatureQuery(SaysYes) == cpu::Saves::YES, "the query's yes is kept");

    // This processor's CPUID with each answer of the system.
    cpu::Answers answers = cpu::Ask();
    Check(answers.sse == cpu::Saves::YES, "Wine's system saves the SSE registers");
    const bool hasSse2 = (answers.leaf1Edx & (1u << 26)) != 0;
    Check(hasSse2, "this processor has SSE2");
    Check(((cpu::Decide(answers) & cpu::SSE2) != 0) == hasSse2, "the word has SSE2 where the system saves it");
    Check(cpu::Features() == cpu::Decide(answers), "the word is the answers' word");
    const cpu::Saves noes[] = {cpu::Saves::NO, cpu::Saves::CANNOT_ANSWER};
    for (const cpu::Saves no : noes) {
        answers.sse = no;
        const uint32_t vectors = cpu::SSE2 | cpu::SSE41 | cpu::AVX | cpu::AVX2 | cpu::AVX512BW;
        Check((cpu::Decide(answers) & vectors) == 0, "no vector set where the system does not say it saves SSE");
    }
    printf("cpu host: word 0x%02X, %d failures\n", static_cast<unsigned>(cpu::Features()), failures);
    return failures == 0 ? 0 : 1;
}
