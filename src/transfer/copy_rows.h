// Moving rows of bytes between two blocks with their own steps: the work of
// both frame copies.
#pragma once

#include <stdint.h>

namespace zel {

// Address arithmetic of the copies: signed offsets that wrap as the target's
// addresses do.
inline unsigned char *Advance(const void *address, int64_t bytes) {
    return reinterpret_cast<unsigned char *>(reinterpret_cast<uintptr_t>(address) + static_cast<uintptr_t>(bytes));
}

// Moves rowCount rows of rowLength bytes, stepping each side by its own step
// after every row. The result is always that of moving the rows one by one,
// in order, each with an overlap-safe move; a row count of 0 or below moves
// nothing.
void CopyRows(void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount, const void *source,
              int32_t sourceStep);

// The ways of moving rows, slowest first; CopyRows takes the one that the
// CPU module's word chooses.
enum CopyPath { COPY_PORTABLE, COPY_SSE2, COPY_AVX, COPY_PATH_COUNT };

// The path a word of the CPU module's features chooses, and the path this
// CPU and system are given (SupportedCopyPath: the word of cpu::Features).
CopyPath CopyPathFor(uint32_t features);
CopyPath SupportedCopyPath();
// Whether this CPU and system can run a path at all; COPY_PORTABLE always.
bool CopyPathRuns(CopyPath path);

// How the vector paths move long rows: as CopyRows chooses (the string move
// for a long block where the processor has fast strings, streaming stores
// where timing the first rows of a large copy says it came from memory),
// or one way for every copy (tests and tools): the vector loop's ordinary
// stores, its streaming stores, or the string move (rep movsb) for a block
// of 1 KiB or more and the loop's ordinary stores for the rest.
enum CopyStores { STORES_TIMED, STORES_ORDINARY, STORES_STREAMING, STORES_STRING };

// CopyRows through the given path, which must run here (tests and tools).
void CopyRowsThrough(CopyPath path, void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount,
                     const void *source, int32_t sourceStep, CopyStores stores = STORES_TIMED);

} // namespace zel
