// CopyRows through each of its paths against moving the rows one at a time
// with memmove: every short row length at every alignment, rows against
// inaccessible pages, random strides of either sign or zero, and blocks that
// overlap, with the whole of both blocks' memory compared.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_mask.h"
#include "guarded_regions.h"
#include "transfer/copy_rows.h"

namespace {

using zel::CopyPath;

// One side of a copy: the region it lies in, where its first row starts and
// the step to the next row.
struct Side {
    int region;
    int64_t first;
    int32_t step;
};

struct Copy {
    Side to, from;
    uint32_t length;
    int32_t rows;
};

std::string Describe(const Copy &c) {
    std::ostringstream s;
    s << c.rows << " rows of " << c.length << " bytes, to region " << c.to.region << " at " << c.to.first << " step "
      << c.to.step << ", from region " << c.from.region << " at " << c.from.first << " step " << c.from.step;
    return s.str();
}

// The offsets a side's rows cover, relative to its first row, [low, high).
int64_t Low(const Side &s, int32_t rows) { return std::min<int64_t>(0, static_cast<int64_t>(rows - 1) * s.step); }
int64_t High(const Side &s, uint32_t length, int32_t rows) {
    return std::max<int64_t>(0, static_cast<int64_t>(rows - 1) * s.step) + length;
}

bool Fits(const Side &s, uint32_t length, int32_t rows, size_t regionBytes) {
    return rows <= 0 || (s.first + Low(s, rows) >= 0 && s.first + High(s, length, rows) <= int64_t(regionBytes));
}

// Places a side so that its rows touch the start (atEnd false) or the end of
// its region.
Side Flush(int region, int32_t step, uint32_t length, int32_t rows, bool atEnd, size_t regionBytes) {
    Side s{region, 0, step};
    s.first = atEnd ? int64_t(regionBytes) - High(s, length, rows) : -Low(s, rows);
    return s;
}

// What CopyRows must leave: each row moved by memmove, in order.
void MoveRowByRow(uint8_t *to, int32_t toStep, uint32_t length, int32_t rows, const uint8_t *from, int32_t fromStep) {
    for (int32_t r = 0; r < rows; ++r) {
        memmove(to + int64_t(r) * toStep, from + int64_t(r) * fromStep, length);
    }
}

// Runs copies through one path on the guarded regions and compares both
// regions whole with the row-by-row reference on a copy of them.
class CopyRowsTest : public testing::TestWithParam<CopyPath> {
  protected:
    void SetUp() override {
        if (!zel::CopyPathRuns(GetParam())) {
            GTEST_SKIP() << "this CPU or system cannot run the path";
        }
    }

    void Use(size_t pagesEach) {
        regions_ = std::make_unique<GuardedRegions>(pagesEach);
        ASSERT_TRUE(regions_->Ready());
        // Bytes that differ between the regions and along each one.
        pristine_.resize(2 * Bytes());
        std::mt19937 random(12);
        for (uint8_t &b : pristine_) {
            b = static_cast<uint8_t>(random());
        }
        expected_ = pristine_;
        Restore();
    }

    size_t Bytes() const { return regions_->RegionBytes(); }

    // Whether the copy moved exactly what the reference moves; restores the
    // regions afterwards.
    testing::AssertionResult Check(const Copy &c, zel::CopyStores stores = zel::STORES_TIMED) {
        if (!Fits(c.to, c.length, c.rows, Bytes()) || !Fits(c.from, c.length, c.rows, Bytes())) {
            return testing::AssertionFailure() << "the test's copy does not fit its regions: " << Describe(c);
        }
        uint8_t *expected = expected_.data();
        MoveRowByRow(expected + Offset(c.to), c.to.step, c.length, c.rows, expected + Offset(c.from), c.from.step);
        zel::CopyRowsThrough(GetParam(), regions_->Region(c.to.region) + c.to.first, c.to.step, c.length, c.rows,
                             regions_->Region(c.from.region) + c.from.first, c.from.step, stores);
        testing::AssertionResult result = testing::AssertionSuccess();
        for (int r = 0; r < 2; ++r) {
            const uint8_t *got = regions_->Region(r);
            const uint8_t *want = expected + r * Bytes();
            if (memcmp(got, want, Bytes()) != 0) {
                const auto diff = std::mismatch(got, got + Bytes(), want);
                result = testing::AssertionFailure()
                         << Describe(c) << ": region " << r << " differs first at " << (diff.first - got) << " ("
                         << int(*diff.first) << ", not " << int(*diff.second) << ")";
                break;
            }
        }
        Restore();
        memcpy(expected, pristine_.data(), pristine_.size());
        return result;
    }

  private:
    size_t Offset(const Side &s) const { return static_cast<size_t>(s.region * int64_t(Bytes()) + s.first); }
    void Restore() {
        for (int r = 0; r < 2; ++r) {
            memcpy(regions_->Region(r), pristine_.data() + r * Bytes(), Bytes());
        }
    }

    std::unique_ptr<GuardedRegions> regions_;
    std::vector<uint8_t> pristine_, expected_;
};

TEST_P(CopyRowsTest, EveryShortRowAtEveryAlignment) {
    Use(1);
    // Alignments modulo 32 cover both vector widths on either side.
    for (uint32_t length = 0; length <= 300; ++length) {
        for (int32_t toAlign = 0; toAlign < 32; ++toAlign) {
            for (int32_t fromAlign = 0; fromAlign < 32; ++fromAlign) {
                const int32_t step = static_cast<int32_t>(length) + 40;
                const Copy c{{0, 64 + toAlign, step}, {1, 64 + fromAlign + step, -step}, length, 2};
                ASSERT_TRUE(Check(c));
            }
        }
    }
}

TEST_P(CopyRowsTest, RowsAgainstAnInaccessiblePageNeitherReadNorWritePastThem) {
    Use(1);
    const size_t bytes = Bytes();
    struct Gaps {
        int32_t to, from;
    };
    // Gaps of 0 on both sides make the rows contiguous: one long row.
    for (const Gaps gaps : {Gaps{0, 0}, Gaps{6, 64}, Gaps{3, 0}}) {
        for (uint32_t length = 1; length <= 300; ++length) {
            for (int32_t rows : {1, 2, 5}) {
                for (int signs = 0; signs < 4; ++signs) {
                    const int32_t toStep = (signs & 1 ? -1 : 1) * (static_cast<int32_t>(length) + gaps.to);
                    const int32_t fromStep = (signs & 2 ? -1 : 1) * (static_cast<int32_t>(length) + gaps.from);
                    for (bool toAtEnd : {false, true}) {
                        const Copy c{Flush(0, toStep, length, rows, toAtEnd, bytes),
                                     Flush(1, fromStep, length, rows, !toAtEnd, bytes), length, rows};
                        ASSERT_TRUE(Check(c));
                    }
                }
            }
        }
    }
}

// Each way of moving long rows, for every copy: rows around the cache
// line's, the vectors' and the string move's sizes, at every alignment to
// a line on either side, one row or several, ascending and descending,
// against inaccessible pages.
TEST_P(CopyRowsTest, EachWayOfMovingRowsMovesTheSameBytes) {
    Use(3);
    const size_t bytes = Bytes();
    for (zel::CopyStores stores : {zel::STORES_STREAMING, zel::STORES_ORDINARY, zel::STORES_STRING}) {
        for (uint32_t length :
             {33u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 200u, 257u, 1000u, 1023u, 1024u, 1471u, 3841u}) {
            for (int32_t toAlign = 0; toAlign < 64; toAlign += 3) {
                for (int32_t rows : {1, 3}) {
                    for (int sign : {1, -1}) {
                        const int32_t step = sign * (static_cast<int32_t>(length) + 23);
                        const bool atEnd = toAlign % 2 == 0;
                        Side to = Flush(0, step, length, rows, atEnd, bytes);
                        to.first += atEnd ? -toAlign : toAlign; // every offset from a line, flush or nearly
                        const Copy c{to, Flush(1, static_cast<int32_t>(length) + 7, length, rows, true, bytes), length,
                                     rows};
                        ASSERT_TRUE(Check(c, stores)) << "stores " << stores;
                    }
                }
            }
        }
    }
}

// Copies large enough for CopyRows to time their first rows and choose:
// whatever it chooses, the bytes it moves. Each twice: out of the cache the
// first time, mostly, and in it the second; with the processor's fast
// strings and without them.
TEST_P(CopyRowsTest, LargeCopiesChooseTheirStoresAndMoveTheSameBytes) {
    Use(160); // 640 KiB a region
    const size_t bytes = Bytes();
    struct Large {
        uint32_t length;
        int32_t rows, toStep, fromStep;
    };
    const Large copies[] = {
        {3840, 100, 3840, 3840},  // rows that follow each other: one long row
        {3840, 100, 3904, 3840},  // a padded destination
        {1440, 250, -1472, 1440}, // descending
        {704, 400, 704, -768},    // a descending source
        {300000, 1, 0, 0},        // a single row
        {2 * 1024, 150, 2 * 1024, 4 * 1024},
        {704, 100, 704, 704}, // 70 KiB that follow each other
        {704, 120, 768, 704}, // short rows, a padded destination
    };
    for (uint32_t keep : {cpu::ALL_FEATURES, cpu::ALL_FEATURES & ~cpu::FAST_STRINGS}) {
        const library::MaskedCpu masked(keep);
        for (const Large &l : copies) {
            for (int round = 0; round < 2; ++round) {
                const Copy c{Flush(0, l.toStep, l.length, l.rows, round == 0, bytes),
                             Flush(1, l.fromStep, l.length, l.rows, round != 0, bytes), l.length, l.rows};
                ASSERT_TRUE(Check(c)) << "features " << keep;
            }
        }
    }
}

TEST_P(CopyRowsTest, RandomStridesInOneBlockOrTwo) {
    Use(3);
    const int64_t bytes = static_cast<int64_t>(Bytes());
    std::mt19937 random(2024);
    auto between = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    int checked = 0;
    while (checked < 20000) {
        Copy c{};
        c.length = static_cast<uint32_t>(between(0, 200));
        c.rows = static_cast<int32_t>(between(-1, 12));
        const int64_t reach = 3 * int64_t(c.length) + 64;
        auto side = [&](int region) {
            // A quarter of the steps are zero, the rest of either sign.
            const int32_t step = between(0, 3) == 0 ? 0 : static_cast<int32_t>(between(-reach, reach));
            return Side{region, between(0, bytes - 1), step};
        };
        // Half of the copies have both blocks in one region, where they may
        // overlap.
        c.to = side(0);
        c.from = side(between(0, 1) == 0 ? 0 : 1);
        if (!Fits(c.to, c.length, c.rows, Bytes()) || !Fits(c.from, c.length, c.rows, Bytes())) {
            continue;
        }
        ASSERT_TRUE(Check(c)) << "copy " << checked;
        ++checked;
    }
}

// Shapes in which moving the rows out of order, or as one block, or any row
// with a plain copy, would leave other bytes.
TEST_P(CopyRowsTest, BlocksThatOverlapKeepTheOrderOfTheRows) {
    Use(3);
    struct Shape {
        const char *name;
        int toRegion;
        int32_t toFirst;          // in steps from the source's first row, in its region
        int32_t toStep, fromStep; // in steps
        int32_t rows;
        bool contiguous; // the step is the row length, else a little more
    };
    const Shape shapes[] = {
        {"each row onto the next one", 0, 1, 1, 1, 6, false},
        {"each row onto the one before", 0, -1, 1, 1, 6, false},
        {"rows that follow each other, one row down", 0, 1, 1, 1, 6, true},
        {"rows that follow each other, one row up", 0, -1, 1, 1, 6, true},
        {"a destination walking down through an ascending source", 0, 5, -1, 1, 6, false},
        {"interleaved rows of one buffer", 0, 1, 2, 2, 5, false},
        {"every row onto one row", 1, 0, 0, 1, 5, false},
        {"one row read for every row", 1, 0, 1, 0, 5, false},
        {"descending rows that follow each other, blocks apart", 1, 0, -1, -1, 6, true},
    };
    for (uint32_t length : {1u, 17u, 64u, 100u, 704u}) {
        const int32_t rowLength = static_cast<int32_t>(length);
        for (const Shape &s : shapes) {
            SCOPED_TRACE(testing::Message() << s.name << ", rows of " << length);
            const int32_t step = s.contiguous ? rowLength : rowLength + 8;
            const int64_t from = 6 * int64_t(step) + 40;
            const int64_t to = s.toRegion == 0 ? from + int64_t(s.toFirst) * step : from;
            ASSERT_TRUE(Check(Copy{{s.toRegion, to, s.toStep * step}, {0, from, s.fromStep * step}, length, s.rows}));
        }
        // Destination rows that overlap each other as they descend, and a
        // row moved within itself by one byte either way.
        const int32_t half = std::max(1, rowLength / 2);
        ASSERT_TRUE(Check(Copy{{1, 6 * int64_t(half) + 40, -half}, {0, 40, rowLength + 8}, length, 6})) << length;
        for (int64_t shift : {-1, 1}) {
            ASSERT_TRUE(Check(Copy{{0, 100 + shift, rowLength + 8}, {0, 100, rowLength + 8}, length, 4})) << length;
        }
    }
}

// A copy of one row reaches no second one, so any step is the host's to
// pass, those at the ends of 32 bits included.
TEST_P(CopyRowsTest, ARowOfItsOwnTakesAnyStep) {
    Use(1);
    for (uint32_t length : {1u, 17u, 704u}) {
        for (int32_t toStep : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
            for (int32_t fromStep : {INT32_MIN, 0, INT32_MAX}) {
                ASSERT_TRUE(Check(Copy{{1, 40, toStep}, {0, 40, fromStep}, length, 1}))
                    << length << " " << toStep << " " << fromStep;
            }
        }
    }
}

TEST(CopyRowsPaths, TheChosenPathRunsHere) {
    EXPECT_TRUE(zel::CopyPathRuns(zel::COPY_PORTABLE));
    EXPECT_TRUE(zel::CopyPathRuns(zel::SupportedCopyPath()));
}

std::string PathName(const testing::TestParamInfo<CopyPath> &param) {
    static const char *const NAMES[zel::COPY_PATH_COUNT] = {"Portable", "Sse2", "Avx"};
    return NAMES[param.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, CopyRowsTest, testing::Values(zel::COPY_PORTABLE, zel::COPY_SSE2, zel::COPY_AVX),
                         PathName);

} // namespace
