// A host that calls from several threads at once: a decode thread that
// locks and copies frames on one stream while a window thread moves, shows
// and hides another, and, with four threads, a second decode thread and one
// that opens and closes streams. The calls wait for each other: every frame
// reads back as it was written, every call answers one of its own codes,
// and nothing is used after its release. And the lock itself, made by
// whichever thread comes to it first while the others wait.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "records.h"
#include "state/driver_state.h"
#include "stream_fixture.h"
#include "virtual_display.h"

namespace {

// Each thread's share, in iterations; a lock held by another thread is
// waited for by asking again, at most this often.
constexpr int FRAMES = 300;
constexpr int MOVES = 300;
constexpr int OPENS = 60;
constexpr int PATIENCE = 1000000;

// The copied rectangle lies inside both sizes the window gives the surface.
constexpr int32_t COPY_W = 160, COPY_H = 120;
constexpr int32_t SMALL_W = 176, SMALL_H = 144, LARGE_W = 352, LARGE_H = 288;

// What the threads saw that they should not have: counted by every thread,
// and the first of all in words.
struct Findings {
    std::atomic<int> wrongCodes{0};
    std::atomic<int> wrongFrames{0};
    std::atomic<int> impatient{0};
    std::atomic_flag said = ATOMIC_FLAG_INIT;
    std::string first;
    // Threads start their calls together, once all are running.
    std::atomic<int> waiting{0};
    int threads = 0;

    void StartTogether() {
        waiting.fetch_add(1);
        while (waiting.load() < threads) {
            std::this_thread::yield();
        }
    }

    void Note(std::atomic<int> &count, const std::string &what) {
        if (count.fetch_add(1) == 0 && !said.test_and_set()) {
            first = what;
        }
    }
    // An answer that must be one of two codes.
    void Expect(int32_t rc, int32_t one, int32_t other, const char *call) {
        if (rc != one && rc != other) {
            Note(wrongCodes, std::string(call) + " answered " + zelResultName(rc));
        }
    }
};

// Asks again while another thread holds the driver's lock; the last answer.
template <typename Call> int32_t UntilUnlocked(Findings &findings, Call call) {
    int32_t rc = call();
    for (int tries = 0; rc == RC_LOCK_STATE && tries < PATIENCE; ++tries) {
        std::this_thread::yield();
        rc = call();
    }
    if (rc == RC_LOCK_STATE) {
        findings.Note(findings.impatient, "a lock was never given back");
    }
    return rc;
}

// The pixel at (x, y) of a thread's frame: no two frames of a thread alike,
// and no two threads' frames alike.
uint16_t FramePixel(int thread, int frame, int x, int y) {
    return static_cast<uint16_t>(thread << 13 ^ frame * 31 ^ x * 7 ^ y << 5);
}

// Locks, writes a frame, reads it back and unlocks, frame after frame.
void Decode(Findings &findings, StreamTable *stream, int thread) {
    std::vector<uint16_t> frame(COPY_W * COPY_H), back(frame.size());
    const ZelRect rect{0, 0, COPY_W, COPY_H};
    const int32_t stride = COPY_W * 2;
    findings.StartTogether();
    for (int f = 0; f < FRAMES; ++f) {
        // Decoded outside the lock, as a host does: the window thread's
        // calls come in between.
        for (int y = 0; y < COPY_H; ++y) {
            for (int x = 0; x < COPY_W; ++x) {
                frame[y * COPY_W + x] = FramePixel(thread, f, x, y);
            }
        }
        LockInfo info{};
        const int32_t rc = UntilUnlocked(findings, [&] { return stream->Lock(stream, &info); });
        findings.Expect(rc, RC_OK, RC_OK, "Lock");
        if (rc != RC_OK) {
            continue;
        }
        findings.Expect(stream->CopyToSurface(stream, frame.data(), stride, &rect, &info, &rect), RC_OK, RC_OK,
                        "CopyToSurface");
        findings.Expect(stream->CopyFromSurface(stream, &info, &rect, back.data(), stride, &rect), RC_OK, RC_OK,
                        "CopyFromSurface");
        if (back != frame) {
            findings.Note(findings.wrongFrames, "thread " + std::to_string(thread) + ", frame " + std::to_string(f) +
                                                    " read back otherwise than written");
        }
        findings.Expect(stream->Unlock(stream), RC_OK, RC_OK, "Unlock");
    }
}

// Moves and resizes the overlay, starts the engine, shows and hides it;
// refused while a decode thread holds the lock.
void Window(Findings &findings, StreamTable *stream) {
    findings.StartTogether();
    for (int i = 0; i < MOVES; ++i) {
        const bool large = i % 2 == 0;
        const PlacementBlock placement =
            records::Placement(large ? LARGE_W : SMALL_W, large ? LARGE_H : SMALL_H, 100 + i % 64, 80 + i % 32);
        findings.Expect(stream->SetPlacement(stream, &placement), RC_OK, RC_LOCK_STATE, "SetPlacement");
        findings.Expect(stream->StartVideo(stream), RC_OK, RC_LOCK_STATE, "StartVideo");
        findings.Expect(stream->ShowOverlay(stream), RC_OK, RC_LOCK_STATE, "ShowOverlay");
        findings.Expect(stream->HideOverlay(stream), RC_OK, RC_LOCK_STATE, "HideOverlay");
    }
}

// Opens a stream, asks the driver what it offers, closes the stream.
void OpenAndClose(Findings &findings, DriverTable *table) {
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, records::Placement(SMALL_W, SMALL_H));
    findings.StartTogether();
    for (int i = 0; i < OPENS; ++i) {
        StreamTable *stream = nullptr;
        const int32_t rc = table->OpenStream(table, &format, &stream);
        findings.Expect(rc, RC_OK, RC_OK, "OpenStream");
        StreamFormat answer{};
        findings.Expect(table->NegotiateFormat(table, 0, &format, &answer), RC_OK, RC_OK, "NegotiateFormat");
        findings.Expect(table->QueryStatus(table), QUERY_MODE_ON, QUERY_MODE_OFF, "QueryStatus");
        if (rc == RC_OK) {
            findings.Expect(UntilUnlocked(findings, [&] { return stream->CloseStream(stream); }), RC_OK, RC_OK,
                            "CloseStream");
        }
    }
}

class ConcurrentCallsTest : public StreamTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentCallsTest, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int> &param) { return std::to_string(param.param); });

TEST_P(ConcurrentCallsTest, CallsWaitForEachOtherAndEveryFrameReadsBack) {
    vd::UseVirtualClock(0, 1); // the stop waits in clock readings, not real time
    const StreamFormat format = records::Format(PIXEL_FORMAT_RGB_2, records::Placement(LARGE_W, LARGE_H));
    StreamTable *decoded = OpenOk(format);
    StreamTable *windowed = OpenOk(format);
    StreamTable *decodedToo = GetParam() == 4 ? OpenOk(format) : nullptr;
    Findings findings;
    findings.threads = GetParam();
    std::vector<std::thread> threads;
    threads.emplace_back(Decode, std::ref(findings), decoded, 1);
    threads.emplace_back(Window, std::ref(findings), windowed);
    if (decodedToo != nullptr) {
        threads.emplace_back(Decode, std::ref(findings), decodedToo, 2);
        threads.emplace_back(OpenAndClose, std::ref(findings), table);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(findings.wrongCodes.load(), 0) << findings.first;
    EXPECT_EQ(findings.wrongFrames.load(), 0) << findings.first;
    EXPECT_EQ(findings.impatient.load(), 0) << findings.first;
    EXPECT_EQ(library::State().lockCount, 0);
    if (decodedToo != nullptr) {
        CloseEverything({decoded, windowed, decodedToo});
    } else {
        CloseEverything({decoded, windowed});
    }
}

// Threads that all come first to a lock not yet made: one makes it, the
// others wait until it is ready, and then each holds it alone. A lock made
// twice, or entered before it is made, lets increments meet and be lost.
TEST(FirstUseLockTest, ThreadsComingFirstTogetherFindOneLockMadeOnce) {
    constexpr int ROUNDS = 50, THREADS = 8, INCREMENTS = 20;
    for (int round = 0; round < ROUNDS; ++round) {
        zel::FirstUseLock lock{};
        std::atomic<int> waiting{0};
        int counted = 0; // guarded by the lock alone
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&] {
                waiting.fetch_add(1);
                while (waiting.load() < THREADS) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < INCREMENTS; ++i) {
                    zel::EnterFirstUseLock(lock);
                    const int seen = counted;
                    std::this_thread::yield(); // a thread let in beside this one gets its chance
                    counted = seen + 1;
                    zel::LeaveFirstUseLock(lock);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        ASSERT_EQ(counted, THREADS * INCREMENTS) << "round " << round;
        ASSERT_EQ(lock.readiness, 2) << "round " << round;
        zel::DeleteFirstUseLock(lock);
    }
}

// A lock deleted, as the DLL's unload deletes the entries' lock, is as at
// load: made again at its next use, and deleted once only.
TEST(FirstUseLockTest, ADeletedLockIsMadeAgainAtItsNextUse) {
    zel::FirstUseLock lock{};
    zel::DeleteFirstUseLock(lock); // never made: nothing to delete
    EXPECT_EQ(lock.readiness, 0);
    for (int use = 0; use < 3; ++use) {
        zel::EnterFirstUseLock(lock);
        EXPECT_EQ(lock.readiness, 2);
        zel::LeaveFirstUseLock(lock);
        zel::DeleteFirstUseLock(lock);
        EXPECT_EQ(lock.readiness, 0);
        zel::DeleteFirstUseLock(lock);
    }
}

// A host's call listener hears the display's calls on the thread that makes
// them, inside the library's call, and may call into the library itself,
// as a critical section lets the thread that holds it in again. A lock that
// does not would hold that thread for ever: the calls run on a thread of
// their own, and one not back long after it should be is a failure.
TEST_F(StreamTest, ACallListenerMayCallIntoTheLibrary) {
    StreamTable *stream = OpenOk();
    struct Nested {
        DriverTable *table;
        StreamFormat format;
        int answered = 0, wrong = 0;
    } nested{table, records::Format(), 0, 0};
    zelVdSetCallListener(
        [](const ZelVdCall *, void *context) {
            Nested &n = *static_cast<Nested *>(context);
            StreamFormat answer;
            const int32_t rc = n.table->NegotiateFormat(n.table, REQ_PIXEL_FORMAT, &n.format, &answer);
            ++(rc == RC_OK ? n.answered : n.wrong);
        },
        &nested);
    std::atomic<bool> done{false};
    std::thread calls([&] {
        LockInfo info{};
        EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
        EXPECT_EQ(stream->Lock(stream, &info), RC_OK);
        EXPECT_EQ(stream->Unlock(stream), RC_OK);
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    if (!done) {
        ADD_FAILURE() << "a call listener's call into the library never came back";
        std::abort(); // the thread waits for ever, holding the library's lock
    }
    calls.join();
    zelVdSetCallListener(nullptr, nullptr);
    EXPECT_GT(nested.answered, 0);
    EXPECT_EQ(nested.wrong, 0);
    CloseEverything({stream});
}

} // namespace
