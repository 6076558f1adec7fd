// CopyRows: rows moved one by one with memmove wherever their order or an
// overlap can show, and otherwise with a vector loop chosen at run time.
//
// What the vector loop does, and why (measured on frames of 352 to 1920
// two-byte pixels, cache-resident and streamed from memory):
// - rows are copied inline, with no call and no dispatch per row;
// - the 16-byte loop aligns its stores on the destination; the 32-byte
//   loop aligns nothing: on the CPUs that run it an unaligned store costs
//   less than the unaligned loads that aligning the stores makes, when the
//   host's buffer is off a 32-byte boundary and the surface is not;
// - the next row of the source is prefetched while a row is copied: a source
//   that descends, or that has gaps between its rows, defeats the hardware's
//   own prefetch;
// - a descending destination is walked the other way round, so that stores
//   ascend, when no two of its rows overlap;
// - rows of up to two vectors are moved as their two ends, unaligned;
// - rows that follow each other on both sides are one row, through the loop
//   (the C library's 32-bit memcpy was measured a third behind it on 200 KiB
//   in the cache, and behind it out of the cache);
// - where the processor has fast strings (ERMS), a long block is one string
//   move (rep movsb): the processor's own move beats the loop in the cache,
//   by up to 60% on large blocks, and keeps pace with streaming stores out
//   of it;
// - streaming (non-temporal) stores, for the destination's whole cache
//   lines, are chosen per copy of rows by timing its first rows (below):
//   they win by half when neither block is in the cache, and lose a third
//   of the speed when one is.
#include "transfer/copy_rows.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "cpu/cpu.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ZEL_COPY_VECTORS 1
#else
#define ZEL_COPY_VECTORS 0
#endif

namespace zel {
namespace {

// The addresses that one side's rows cover, [begin, end); not valid when the
// rows wrap around the address space.
struct Extent {
    uint64_t begin, end;
    bool valid;
};

Extent ExtentOf(const void *start, int32_t step, uint32_t rowLength, int32_t rowCount) {
    const uint64_t first = reinterpret_cast<uintptr_t>(start);
    const int64_t reach = static_cast<int64_t>(rowCount - 1) * step;
    const uint64_t back = reach < 0 ? static_cast<uint64_t>(-reach) : 0;
    const uint64_t forward = reach > 0 ? static_cast<uint64_t>(reach) : 0;
    const uint64_t end = first + forward + rowLength;
    return Extent{first - back, end, back <= first && end - 1 <= UINTPTR_MAX};
}

// The two blocks lie apart: no row's move can change another row's source,
// and each row's source and destination are apart.
bool BlocksApart(const void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount,
                 const void *source, int32_t sourceStep) {
    const Extent to = ExtentOf(destination, destinationStep, rowLength, rowCount);
    const Extent from = ExtentOf(source, sourceStep, rowLength, rowCount);
    return to.valid && from.valid && (to.end <= from.begin || from.end <= to.begin);
}

// A copy's rows: the two sides, each with its step, the row length in
// bytes and the row count.
struct Rows {
    unsigned char *to;
    int32_t toStep;
    uint32_t length;
    int32_t count;
    const unsigned char *from;
    int32_t fromStep;
};

// Each row with memmove, in order: exact whatever overlaps.
void MoveEachRow(void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount, const void *source,
                 int32_t sourceStep) {
    unsigned char *to = static_cast<unsigned char *>(destination);
    const unsigned char *from = static_cast<const unsigned char *>(source);
    for (; rowCount > 0; --rowCount) {
        memmove(to, from, rowLength);
        to = Advance(to, destinationStep);
        from = Advance(from, sourceStep);
    }
}

#if ZEL_COPY_VECTORS

// The vector loop is written once over GCC's generic vectors and compiled
// for each width inside a function of that width's target, into which it is
// always inlined; outside such a function it is never called.
#define ZEL_INLINE __attribute__((always_inline)) inline

template <size_t W> struct Vector { typedef unsigned char Type __attribute__((vector_size(W))); };

constexpr size_t LINE = 64; // bytes of a cache line

template <typename T> ZEL_INLINE void LoadVector(T &value, const unsigned char *from) {
    memcpy(&value, from, sizeof value);
}
template <typename T> ZEL_INLINE void StoreVector(unsigned char *to, const T &value) {
    memcpy(to, &value, sizeof value);
}

// A row of length bytes with sizeof(T) <= length <= 2 x sizeof(T): its
// first and last T, which may overlap.
template <typename T> ZEL_INLINE void MoveEnds(unsigned char *to, const unsigned char *from, size_t length) {
    T first, last;
    LoadVector(first, from);
    LoadVector(last, from + length - sizeof(T));
    StoreVector(to, first);
    StoreVector(to + length - sizeof(T), last);
}

// A row of at most two vectors, in as few moves as possible: aligning it
// would cost more than it saves.
template <size_t W> ZEL_INLINE void MoveShortRow(unsigned char *to, const unsigned char *from, size_t length) {
    if (length >= W) {
        MoveEnds<typename Vector<W>::Type>(to, from, length);
    } else if (W > 16 && length >= 16) {
        MoveEnds<typename Vector<16>::Type>(to, from, length);
    } else if (length >= 8) {
        MoveEnds<uint64_t>(to, from, length);
    } else if (length >= 4) {
        MoveEnds<uint32_t>(to, from, length);
    } else if (length >= 2) {
        MoveEnds<uint16_t>(to, from, length);
    } else if (length == 1) {
        *to = *from;
    }
}

// A row whose source and destination lie apart; ahead is the distance to
// the next row's source, prefetched as this row is read. Correct for every
// length, it is given rows of more than two vectors.
template <size_t W>
ZEL_INLINE void MoveLongRow(unsigned char *to, const unsigned char *from, size_t length, ptrdiff_t ahead) {
    typedef typename Vector<W>::Type V;
    if (length < W) {
        MoveShortRow<W>(to, from, length);
        return;
    }
    // An unaligned vector at each end; between them, stores aligned by the
    // 16-byte loop alone.
    V last;
    LoadVector(last, from + length - W);
    const size_t lead = W == 16 ? (0 - reinterpret_cast<uintptr_t>(to)) & (W - 1) : 0;
    if (lead != 0) {
        V first;
        LoadVector(first, from);
        StoreVector(to, first);
    }
    unsigned char *t = to + lead;
    const unsigned char *f = from + lead;
    size_t left = length - lead;
    // To an end found first, which measured faster than counting down what
    // is left (by 8% on descending rows of 3840 bytes).
    unsigned char *const blocksEnd = t + left / (4 * W) * (4 * W);
    left %= 4 * W;
    for (; t != blocksEnd; t += 4 * W, f += 4 * W) {
        for (size_t line = 0; line < 4 * W; line += 64) {
            __builtin_prefetch(f + ahead + line);
        }
        V a, b, c, d;
        LoadVector(a, f);
        LoadVector(b, f + W);
        LoadVector(c, f + 2 * W);
        LoadVector(d, f + 3 * W);
        StoreVector(t, a);
        StoreVector(t + W, b);
        StoreVector(t + 2 * W, c);
        StoreVector(t + 3 * W, d);
    }
    for (; left >= W; left -= W, t += W, f += W) {
        V a;
        LoadVector(a, f);
        StoreVector(t, a);
    }
    if (left != 0) {
        StoreVector(to + length - W, last);
    }
}

// A vector stored past the cache, to a destination on its own size.
template <typename T> ZEL_INLINE void Stream(unsigned char *to, const T &value) {
#if defined(__clang__)
    __builtin_nontemporal_store(value, reinterpret_cast<T *>(to));
#else
    if constexpr (sizeof(T) == 32) {
        __asm__("vmovntdq %1, %0" : "=m"(*reinterpret_cast<T *>(to)) : "x"(value));
    } else {
        __asm__("movntdq %1, %0" : "=m"(*reinterpret_cast<T *>(to)) : "x"(value));
    }
#endif
}

// A long row with streaming stores for the destination's whole cache
// lines, and ordinary ones for the part lines at its ends; ahead is the
// distance to the source prefetched as a line is read.
template <size_t W>
ZEL_INLINE void StreamLongRow(unsigned char *to, const unsigned char *from, size_t length, ptrdiff_t ahead) {
    typedef typename Vector<W>::Type V;
    const size_t head = (0 - reinterpret_cast<uintptr_t>(to)) & (LINE - 1);
    if (length < head + LINE) {
        MoveLongRow<W>(to, from, length, ahead);
        return;
    }
    MoveLongRow<W>(to, from, head, 0);
    unsigned char *t = to + head;
    const unsigned char *f = from + head;
    size_t left = length - head;
    for (; left >= LINE; left -= LINE, t += LINE, f += LINE) {
        __builtin_prefetch(f + ahead);
        for (size_t v = 0; v < LINE; v += W) {
            V a;
            LoadVector(a, f + v);
            Stream(t + v, a);
        }
    }
    MoveLongRow<W>(t, f, left, 0);
}

// Rows of two blocks that lie apart, in order. Short rows have a mover of
// their own: handled in the long rows' loop, they cost long rows several
// percent (the compiler keeps less in registers).
template <size_t W>
ZEL_INLINE void MoveShortRows(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,
                              const unsigned char *from, int32_t fromStep) {
    for (;; to += toStep, from += fromStep) {
        MoveShortRow<W>(to, from, rowLength);
        if (--rowCount == 0) {
            return;
        }
    }
}

// How far ahead of its reads a streamed copy prefetches the source: out of
// the cache, 4 KiB ahead measured 4 to 10% faster than 1 KiB or the next
// row of 704 or 1440 bytes (the hardware's own prefetch does less).
constexpr ptrdiff_t STREAM_AHEAD = 4096;

// Long rows, with ordinary stores or streamed; the streaming stores are
// then ordered before any store that follows the copy. Ordinary stores
// prefetch the next row's source, streaming ones the row at least
// STREAM_AHEAD bytes of rows ahead (a single row STREAM_AHEAD ahead in it).
template <size_t W, bool STREAM>
ZEL_INLINE void LongRows(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,
                         const unsigned char *from, int32_t fromStep) {
    const int32_t rowsAhead = STREAM ? static_cast<int32_t>((STREAM_AHEAD + rowLength - 1) / rowLength) : 1;
    const bool single = rowCount == 1;
    for (;; to += toStep, from += fromStep) {
        const bool last = --rowCount == 0;
        if constexpr (STREAM) {
            const ptrdiff_t ahead =
                single ? STREAM_AHEAD : static_cast<ptrdiff_t>(std::min(rowsAhead, rowCount)) * fromStep;
            StreamLongRow<W>(to, from, rowLength, ahead);
        } else {
            MoveLongRow<W>(to, from, rowLength, last ? 0 : fromStep);
        }
        if (last) {
            break;
        }
    }
    if constexpr (STREAM) {
        __asm__ __volatile__("sfence" ::: "memory");
    }
}

template <size_t W>
ZEL_INLINE void MoveLongRows(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,
                             const unsigned char *from, int32_t fromStep) {
    LongRows<W, false>(to, toStep, rowLength, rowCount, from, fromStep);
}

template <size_t W>
ZEL_INLINE void StreamLongRows(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,
                               const unsigned char *from, int32_t fromStep) {
    LongRows<W, true>(to, toStep, rowLength, rowCount, from, fromStep);
}

typedef void (*RowMover)(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,
                         const unsigned char *from, int32_t fromStep);

#define ZEL_ROW_MOVER(name, isa, rows, width)                                                                          \
    __attribute__((target(isa))) void name(unsigned char *to, int32_t toStep, uint32_t rowLength, int32_t rowCount,    \
                                           const unsigned char *from, int32_t fromStep) {                              \
        rows<width>(to, toStep, rowLength, rowCount, from, fromStep);                                                  \
    }
ZEL_ROW_MOVER(MoveShortRowsSse2, "sse2", MoveShortRows, 16)
ZEL_ROW_MOVER(MoveLongRowsSse2, "sse2", MoveLongRows, 16)
ZEL_ROW_MOVER(MoveShortRowsAvx, "avx", MoveShortRows, 32)
ZEL_ROW_MOVER(MoveLongRowsAvx, "avx", MoveLongRows, 32)
ZEL_ROW_MOVER(StreamLongRowsSse2, "sse2", StreamLongRows, 16)
ZEL_ROW_MOVER(StreamLongRowsAvx, "avx", StreamLongRows, 32)

// The movers of a path, short rows first, and the longest short row.
struct Movers {
    RowMover shortRows, longRows, streamRows;
    uint32_t longestShort;
};

// The string move, rep movsb: valid on every x86 (ordinary code: it needs
// no register of a later processor), and fast where the processor reports
// ERMS (cpu::FAST_STRINGS). There it moves a long block (STRING_FROM bytes
// or more) ahead of the loop: in the cache 1.0 of itself against the loop's
// 0.63 at 3840 x 2160, 0.8 at 352 x 288 and 0.9 at 1920 x 1080 with a host
// buffer 2 bytes off a line (0.05 behind it there at 720 x 576), and out of
// the cache level with streaming stores (0.94 to 1.0 of them, where the
// loop and its probe gave 0.89 at 3840 x 2160). Rows a string move each
// were 5 to 20% behind the loop in the cache (rows of 1440 and 3840 bytes:
// 0.79 to 0.93 of the loop), so rows take the loop.
constexpr uint32_t STRING_FROM = 1024;

void StringMove(unsigned char *to, const unsigned char *from, size_t bytes) {
    __asm__ __volatile__("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
}

bool StringBlock(const Rows &r, CopyStores stores, bool fastStrings) {
    return r.count == 1 && r.length >= STRING_FROM &&
           (stores == STORES_STRING || (stores == STORES_TIMED && fastStrings));
}

// Streaming stores, chosen per copy. A copy of rows of at least STREAM_FROM
// bytes moves its first PROBE_BYTES (whole rows) with ordinary stores,
// timed by the time-stamp counter, and streams the rest when they took
// 3.25 times (SLOWER_QUARTERS / 4) as long as the same bytes take in the
// cache or more: then they came from memory, the destination's lines with
// them. The time in the cache is this CPU's own, the fewest ticks the first
// CALIBRATIONS probes took when moved a second time (from the cache by
// then), so that the CPU's clock and the speed of its caches cancel out;
// after those a probe is one move, which costs a copy in the cache nothing.
//
// Measured over every frame the benchmark copies (5th to 95th percentile of
// the first move against the fewest ticks in the cache): frames in the
// cache, 1.3 to 3.1 times (1920 x 1080, 8 MiB both sides, the slowest);
// frames from memory, 6.2 to 12.9; frames of 3840 x 2160 copied again, whose
// 33 MiB the 32 MiB cache cannot hold, 3.2 to 7.9, and for them streaming
// is 10% ahead as well. Timed against the copy's own second move instead,
// as before, the two overlapped (1.7 to 2.3 against 2.1 to 6.4): the second
// move waits on the first one's stores going out of the cache. Probing
// 4 KiB blurred the line (frames in the cache up to 4.0, from memory down
// to 1.5).
constexpr uint64_t STREAM_FROM = 64 * 1024;
constexpr uint32_t PROBE_BYTES = 16 * 1024;
constexpr uint64_t SLOWER_QUARTERS = 13;
constexpr uint32_t CALIBRATIONS = 32;

// Ticks a probe of PROBE_BYTES took the fewest in the cache (none yet: the
// most), and how many probes were moved a second time to learn it. Any
// thread may read and lower them; a lost update only costs a calibration.
uint32_t inCacheTicks = UINT32_MAX;
uint32_t calibrated = 0;

uint64_t Ticks() { return __builtin_ia32_rdtsc(); }

// Moves bytes (a probe's, at least PROBE_BYTES) once, timed, and while
// calibrating again; true when the first time was 3.25 times the time in
// the cache. 32-bit arithmetic where it divides: the DLL has no 64-bit
// division of its own.
template <typename Move> bool CameFromMemory(Move move, uint32_t bytes) {
    const uint64_t start = Ticks();
    move();
    const uint64_t first = Ticks() - start;
    uint32_t reference = __atomic_load_n(&inCacheTicks, __ATOMIC_RELAXED);
    const uint32_t calibrations = __atomic_load_n(&calibrated, __ATOMIC_RELAXED);
    if (calibrations < CALIBRATIONS) {
        const uint64_t again = Ticks();
        move();
        // Below 2^17 ticks, times 2^14 bytes, it fits 32 bits.
        const uint32_t ticks = static_cast<uint32_t>(std::min<uint64_t>(Ticks() - again, 1u << 17));
        const uint32_t scaled = ticks * PROBE_BYTES / bytes;
        if (scaled < reference) {
            reference = scaled;
            __atomic_store_n(&inCacheTicks, reference, __ATOMIC_RELAXED);
        }
        __atomic_store_n(&calibrated, calibrations + 1, __ATOMIC_RELAXED);
    }
    return 4 * first * PROBE_BYTES >= SLOWER_QUARTERS * reference * static_cast<uint64_t>(bytes);
}

const Movers SSE2_MOVERS{MoveShortRowsSse2, MoveLongRowsSse2, StreamLongRowsSse2, 2 * 16};
const Movers AVX_MOVERS{MoveShortRowsAvx, MoveLongRowsAvx, StreamLongRowsAvx, 2 * 32};

// The same rows taken in the other order: right only where no two
// destination rows overlap (then no row's order can show).
Rows Reversed(Rows r) {
    const int64_t last = r.count - 1;
    r.to = Advance(r.to, last * r.toStep);
    r.from = Advance(r.from, last * r.fromStep);
    // Negated as the address arithmetic wraps, so that a step of INT32_MIN
    // (a row of its own, say) stays defined and lands alike.
    r.toStep = static_cast<int32_t>(0u - static_cast<uint32_t>(r.toStep));
    r.fromStep = static_cast<int32_t>(0u - static_cast<uint32_t>(r.fromStep));
    return r;
}

bool ApartRows(int32_t step, uint32_t length) { return (step < 0 ? -static_cast<int64_t>(step) : step) >= length; }

// The rows of two blocks that lie apart, as the vector loop best takes
// them, with the same result: a descending destination walked upwards,
// and rows that follow each other on both sides made one row.
Rows Shaped(Rows r) {
    if (r.toStep < 0 && ApartRows(r.toStep, r.length)) {
        r = Reversed(r);
    }
    const uint64_t bytes = static_cast<uint64_t>(r.length) * static_cast<uint32_t>(r.count);
    if (r.toStep == static_cast<int64_t>(r.length) && r.fromStep == static_cast<int64_t>(r.length) &&
        bytes <= UINT32_MAX) {
        r.length = static_cast<uint32_t>(bytes);
        r.count = 1;
    }
    return r;
}

// Streamed, from memory, the source's order counts for more than the
// destination's: rows are taken with the source ascending where the
// destination's rows lie apart (4 to 12% faster, 1920 and 3840 wide).
void StreamRows(const Movers &m, Rows r) {
    if (r.fromStep < 0 && ApartRows(r.toStep, r.length)) {
        r = Reversed(r);
    }
    m.streamRows(r.to, r.toStep, r.length, r.count, r.from, r.fromStep);
}

// How a vector path moves a copy of this shape: short rows by their own
// mover; a long block by the string move where it leads; then, as asked or
// as the copy's timed first rows choose, streamed or with the loop's
// ordinary stores.
void MoveApart(const Movers &m, const Rows &r, CopyStores stores, bool fastStrings) {
    if (r.length <= m.longestShort) {
        m.shortRows(r.to, r.toStep, r.length, r.count, r.from, r.fromStep);
        return;
    }
    if (stores == STORES_STREAMING) {
        StreamRows(m, r);
        return;
    }
    if (StringBlock(r, stores, fastStrings)) {
        StringMove(r.to, r.from, r.length);
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(r.length) * static_cast<uint32_t>(r.count);
    if (stores != STORES_TIMED || bytes < STREAM_FROM) {
        m.longRows(r.to, r.toStep, r.length, r.count, r.from, r.fromStep);
        return;
    }
    // Both sides together larger than the last-level cache: from memory,
    // whatever the probe would say (frames of 3840 x 2160 copied again
    // probe 3.2 to 7.9 times the time in the cache, by how much of them the
    // cache held, and streamed are 10 to 25% ahead of the loop either way).
    const uint64_t cache = cpu::LastLevelCacheBytes();
    if (cache != 0 && 2 * bytes >= cache) {
        StreamRows(m, r);
        return;
    }
    // Whole rows of at least PROBE_BYTES, or the first bytes of one row.
    const uint32_t probeRows = r.length >= PROBE_BYTES ? 1 : (PROBE_BYTES + r.length - 1) / r.length;
    const Rows probe = r.count == 1 ? Rows{r.to, 0, PROBE_BYTES, 1, r.from, 0}
                                    : Rows{r.to,     r.toStep,
                                           r.length, static_cast<int32_t>(std::min<uint32_t>(r.count - 1, probeRows)),
                                           r.from,   r.fromStep};
    const bool cold = CameFromMemory(
        [&] { m.longRows(probe.to, probe.toStep, probe.length, probe.count, probe.from, probe.fromStep); },
        probe.length * static_cast<uint32_t>(probe.count));
    const Rows rest = r.count == 1 ? Rows{r.to + PROBE_BYTES, 0, r.length - PROBE_BYTES, 1, r.from + PROBE_BYTES, 0}
                                   : Rows{Advance(r.to, static_cast<int64_t>(probe.count) * r.toStep),
                                          r.toStep,
                                          r.length,
                                          r.count - probe.count,
                                          Advance(r.from, static_cast<int64_t>(probe.count) * r.fromStep),
                                          r.fromStep};
    if (cold) {
        StreamRows(m, rest);
    } else {
        m.longRows(rest.to, rest.toStep, rest.length, rest.count, rest.from, rest.fromStep);
    }
}

#endif // ZEL_COPY_VECTORS

} // namespace

// What each path needs to run, and to be chosen: the 32-byte loop only
// where 32-byte accesses run whole (on AMD's Zen and Zen+ the 16-byte loop
// measured ahead of it).
constexpr uint32_t COPY_RUNS_WITH[COPY_PATH_COUNT] = {0, cpu::SSE2, cpu::AVX};
constexpr uint32_t COPY_CHOSEN_WITH[COPY_PATH_COUNT] = {0, cpu::SSE2, cpu::AVX | cpu::WHOLE_WIDE_ACCESS};

bool CopyPathRuns(CopyPath path) { return cpu::Runs(COPY_RUNS_WITH, path); }

CopyPath CopyPathFor(uint32_t features) { return cpu::Fastest<CopyPath>(COPY_CHOSEN_WITH, features); }

CopyPath SupportedCopyPath() { return CopyPathFor(cpu::Features()); }

void CopyRowsThrough(CopyPath path, void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount,
                     const void *source, int32_t sourceStep, CopyStores stores) {
    if (rowCount <= 0 || rowLength == 0) {
        return;
    }
    if (!BlocksApart(destination, destinationStep, rowLength, rowCount, source, sourceStep)) {
        MoveEachRow(destination, destinationStep, rowLength, rowCount, source, sourceStep);
        return;
    }
    Rows rows{static_cast<unsigned char *>(destination),  destinationStep, rowLength, rowCount,
              static_cast<const unsigned char *>(source), sourceStep};
#if ZEL_COPY_VECTORS
    if (path == COPY_SSE2 || path == COPY_AVX) {
        MoveApart(path == COPY_SSE2 ? SSE2_MOVERS : AVX_MOVERS, Shaped(rows), stores, cpu::Has(cpu::FAST_STRINGS));
        return;
    }
#else
    (void)path;
    (void)stores;
#endif
    // Rows that follow each other on both sides: one move of the whole block.
    if (rows.toStep == static_cast<int64_t>(rows.length) && rows.fromStep == static_cast<int64_t>(rows.length)) {
        memcpy(rows.to, rows.from, static_cast<size_t>(rows.length) * static_cast<uint32_t>(rows.count));
        return;
    }
    MoveEachRow(rows.to, rows.toStep, rows.length, rows.count, rows.from, rows.fromStep);
}

void CopyRows(void *destination, int32_t destinationStep, uint32_t rowLength, int32_t rowCount, const void *source,
              int32_t sourceStep) {
    CopyRowsThrough(SupportedCopyPath(), destination, destinationStep, rowLength, rowCount, source, sourceStep);
}

} // namespace zel
