// Every entry of both tables given what a buggy host passes: each pointer
// argument null, a table of the wrong kind, a closed table, a copy of a live
// table, and the wrong lock state. A refusal answers its code and changes
// nothing: no result slot, no record, no library state, no platform call.
// QueryStatus and NegotiateFormat read nothing through their table and
// answer any non-null one as they answer the live one.
#include <string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stream_fixture.h"

namespace {

using library::State;

enum class Target { Live, Null, WrongKind, Closed, Copied };
enum class Rule { None, NoLock, Lock }; // the lock state the entry needs

const char *Name(Target t) {
    switch (t) {
    case Target::Live: return "live";
    case Target::Null: return "null";
    case Target::WrongKind: return "wrong kind";
    case Target::Closed: return "closed";
    case Target::Copied: return "copied";
    }
    return "?";
}

// What the host holds and passes. Records are members, so that every byte a
// call could write is compared afterwards.
struct Host {
    DriverTable *driver = nullptr; // live, unless the driver was closed
    DriverTable *closedDriver = nullptr;
    StreamTable *stream = nullptr;
    StreamTable *closedStream = nullptr;
    DriverTable driverCopy{};
    StreamTable streamCopy{};

    StreamFormat format = records::Format();
    StreamFormat output{};
    PlacementBlock placement = records::Placement(200, 100, 10, 10);
    LockInfo info{};
    ZelRect surfaceRect{0, 0, 16, 8};
    ZelRect bufferRect{0, 0, 16, 8};
    uint16_t buffer[16 * 8] = {};
    StreamTable *streamSlot = nullptr;
    int nullArgument = -1; // which further pointer argument is passed as null

    template <typename T> T *Arg(int index, T *pointer) const { return nullArgument == index ? nullptr : pointer; }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        auto add = [&bytes](const void *p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
        };
        add(&driverCopy, sizeof driverCopy);
        add(&streamCopy, sizeof streamCopy);
        add(&format, sizeof format);
        add(&output, sizeof output);
        add(&placement, sizeof placement);
        add(&info, sizeof info);
        add(&surfaceRect, sizeof surfaceRect);
        add(&bufferRect, sizeof bufferRect);
        add(buffer, sizeof buffer);
        add(&streamSlot, sizeof streamSlot);
        return bytes;
    }
};

struct Entry {
    const char *name;
    bool driverEntry;
    int pointerArguments; // after the table
    Rule rule;
    int32_t nullCode;    // a null table or argument
    int32_t foreignCode; // a table the library did not hand out or took back
    bool keepsAnswer;    // a non-null foreign table is answered as the live one
    std::function<int32_t(Host &, DriverTable *, StreamTable *)> call;
    // A closed driver's table, where it is answered otherwise.
    std::optional<int32_t> closedCode{};
};

std::vector<Entry> Entries() {
    return {
        {"CloseDriver", true, 0, Rule::None, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *t, StreamTable *) { return h.driverCopy.CloseDriver(t); }},
        // With the driver closed there is no display context to ask.
        {"QueryStatus", true, 0, Rule::None, 0, QUERY_MODE_ON, true,
         [](Host &h, DriverTable *t, StreamTable *) { return h.driverCopy.QueryStatus(t); }, QUERY_MODE_OFF},
        {"NegotiateFormat", true, 2, Rule::None, RC_BAD_REQUEST, RC_OK, true,
         [](Host &h, DriverTable *t, StreamTable *) {
             return h.driverCopy.NegotiateFormat(t, REQ_PIXEL_FORMAT, h.Arg(0, &h.format), h.Arg(1, &h.output));
         }},
        {"OpenStream", true, 2, Rule::None, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *t, StreamTable *) {
             return h.driverCopy.OpenStream(t, h.Arg(0, &h.format), h.Arg(1, &h.streamSlot));
         }},
        {"Unsupported5", true, 0, Rule::None, RC_NOT_SUPPORTED, RC_NOT_SUPPORTED, false,
         [](Host &h, DriverTable *t, StreamTable *) { return h.driverCopy.Unsupported5(t, 5); }},
        {"Unsupported6", true, 0, Rule::None, RC_NOT_SUPPORTED, RC_NOT_SUPPORTED, false,
         [](Host &h, DriverTable *t, StreamTable *) { return h.driverCopy.Unsupported6(t, 6); }},
        {"CloseStream", false, 0, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.CloseStream(s); }},
        {"StartVideo", false, 0, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.StartVideo(s); }},
        {"StopVideo", false, 0, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.StopVideo(s); }},
        {"ShowOverlay", false, 0, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.ShowOverlay(s); }},
        {"HideOverlay", false, 0, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.HideOverlay(s); }},
        {"GetFormat", false, 1, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.GetFormat(s, h.Arg(0, &h.output)); }},
        {"SetFormat", false, 1, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.SetFormat(s, h.Arg(0, &h.format)); }},
        {"Unsupported8", false, 0, Rule::None, RC_NOT_SUPPORTED, RC_NOT_SUPPORTED, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.Unsupported8(s, 8, 8); }},
        {"SetPlacement", false, 1, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.SetPlacement(s, h.Arg(0, &h.placement)); }},
        {"Lock", false, 1, Rule::NoLock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.Lock(s, h.Arg(0, &h.info)); }},
        {"Unlock", false, 0, Rule::Lock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.Unlock(s); }},
        {"CopyFromSurface", false, 4, Rule::Lock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) {
             return h.streamCopy.CopyFromSurface(s, h.Arg(0, &h.info), h.Arg(1, &h.surfaceRect), h.Arg(2, h.buffer), 32,
                                                 h.Arg(3, &h.bufferRect));
         }},
        {"CopyToSurface", false, 4, Rule::Lock, RC_NULL_POINTER, RC_BAD_SIZE, false,
         [](Host &h, DriverTable *, StreamTable *s) {
             return h.streamCopy.CopyToSurface(s, h.Arg(0, h.buffer), 32, h.Arg(1, &h.surfaceRect), h.Arg(2, &h.info),
                                               h.Arg(3, &h.bufferRect));
         }},
        {"Unsupported14", false, 0, Rule::None, RC_NOT_SUPPORTED, RC_NOT_SUPPORTED, false,
         [](Host &h, DriverTable *, StreamTable *s) { return h.streamCopy.Unsupported14(s, 14); }},
    };
}

// One case: a target, or a null further argument, or only the wrong lock.
struct Row {
    const Entry *entry;
    Target target;
    int nullArgument;
    bool wrongLock;
    int32_t code;
    std::string Describe() const {
        std::string text = std::string(entry->name) + " with a " + Name(target) + " table";
        if (nullArgument >= 0) {
            text += ", pointer argument " + std::to_string(nullArgument + 1) + " null";
        }
        return text + (wrongLock ? ", in the wrong lock state" : "");
    }
};

// Every fault on every entry. A fault that a check finds is combined with the
// wrong lock state, so the checks' order shows: the earlier fault decides.
std::vector<Row> Rows(const std::vector<Entry> &entries) {
    std::vector<Row> rows;
    for (const Entry &e : entries) {
        const bool lockTest = e.rule != Rule::None;
        rows.push_back({&e, Target::Null, -1, lockTest, e.nullCode});
        for (int a = 0; a < e.pointerArguments; ++a) {
            rows.push_back({&e, Target::Live, a, lockTest, e.nullCode});
        }
        for (Target t : {Target::WrongKind, Target::Closed, Target::Copied}) {
            rows.push_back(
                {&e, t, -1, lockTest, t == Target::Closed ? e.closedCode.value_or(e.foreignCode) : e.foreignCode});
        }
        if (lockTest) {
            rows.push_back({&e, Target::Live, -1, true, RC_LOCK_STATE});
        }
    }
    return rows;
}

class BadInputTest : public StreamTest {
  protected:
    // The driver open with a live stream; a stream opened and closed; copies
    // of both live tables; a LockInfo from a real Lock. With closeDriver, the
    // live stream and the driver are closed too, so the driver table is a
    // closed one and no driver is open.
    void Prepare(bool closeDriver) {
        Boot(Configured());
        host = Host{};
        host.driver = table = Open();
        host.driverCopy = *table;
        host.stream = OpenOk(host.format);
        host.closedStream = OpenOk(host.format);
        ASSERT_EQ(host.closedStream->CloseStream(host.closedStream), RC_OK);
        host.streamCopy = *host.stream;
        ASSERT_EQ(host.stream->Lock(host.stream, &host.info), RC_OK);
        ASSERT_EQ(host.stream->Unlock(host.stream), RC_OK);
        if (closeDriver) {
            ASSERT_EQ(host.stream->CloseStream(host.stream), RC_OK);
            ASSERT_EQ(table->CloseDriver(table), RC_OK);
            host.closedDriver = table;
            host.driver = nullptr;
            host.stream = nullptr;
        }
    }

    // The table a row passes where the entry's own kind belongs.
    void *TargetOf(Target t, bool driverEntry) {
        void *const own = driverEntry ? static_cast<void *>(host.driver) : host.stream;
        void *const otherKind = driverEntry ? static_cast<void *>(host.stream) : host.driver;
        void *const closed = driverEntry ? static_cast<void *>(host.closedDriver) : host.closedStream;
        void *const copy = driverEntry ? static_cast<void *>(&host.driverCopy) : &host.streamCopy;
        switch (t) {
        case Target::Live: return own;
        case Target::Null: return nullptr;
        case Target::WrongKind: return otherKind;
        case Target::Closed: return closed;
        case Target::Copied: return copy;
        }
        return nullptr;
    }

    int32_t Call(const Row &row, Target target) {
        host.nullArgument = row.nullArgument;
        void *const passed = TargetOf(target, row.entry->driverEntry);
        return row.entry->call(host, static_cast<DriverTable *>(passed), static_cast<StreamTable *>(passed));
    }

    // Everything a call could change: the host's records, the live blocks,
    // the library's state, the display's objects and its overlay pixels.
    struct Snapshot {
        std::vector<uint8_t> host, blocks, state, surface;
        size_t trace;
        vd::LiveObjects live;
    };
    Snapshot Take() const {
        Snapshot s;
        s.host = host.Bytes();
        auto add = [](std::vector<uint8_t> &to, const void *p, size_t n) {
            to.insert(to.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
        };
        if (host.driver != nullptr) {
            add(s.blocks, host.driver, sizeof(DriverTable));
        }
        if (host.stream != nullptr) {
            add(s.blocks, host.stream, sizeof(zel::StreamBlock));
        }
        add(s.state, &State(), sizeof State());
        const vd::SurfaceView surface = vd::SurfaceOf(State().overlay.overlaySurface);
        if (surface.exists) {
            add(s.surface, surface.pixels, static_cast<size_t>(surface.pitch) * surface.height);
        }
        s.trace = vd::Trace().size();
        s.live = vd::Live();
        return s;
    }
    static void ExpectSame(const Snapshot &before, const Snapshot &after) {
        EXPECT_TRUE(after.host == before.host) << "a result slot or a record changed";
        EXPECT_TRUE(after.blocks == before.blocks) << "a live table changed";
        EXPECT_TRUE(after.state == before.state) << "the library's state changed";
        EXPECT_TRUE(after.surface == before.surface) << "the overlay's pixels changed";
        EXPECT_EQ(after.trace, before.trace) << "a platform call was made";
        EXPECT_EQ(after.live.blocks, before.live.blocks);
        EXPECT_EQ(after.live.surfaces, before.live.surfaces);
        EXPECT_EQ(vd::UseAfterRelease(), 0);
    }

    Host host;
};

using BadInputTableTest = InBothPersonalities<BadInputTest>;

TEST_P(BadInputTableTest, EveryEntryRefusesWhatItCannotUseAndChangesNothing) {
    const std::vector<Entry> entries = Entries();
    for (const Row &row : Rows(entries)) {
        SCOPED_TRACE(row.Describe());
        Prepare(row.target == Target::Closed && row.entry->driverEntry);
        if (row.wrongLock && row.entry->rule == Rule::NoLock) {
            ASSERT_EQ(host.stream->Lock(host.stream, &host.info), RC_OK);
        }
        if (row.entry->keepsAnswer && row.target != Target::Null && row.nullArgument < 0) {
            // Answered, not refused: the code of the live table, and while a
            // driver is open the same output and platform calls as through
            // it; no state changes either way.
            const StreamFormat untouched = host.output;
            const Snapshot before = Take();
            EXPECT_EQ(Call(row, row.target), row.code);
            EXPECT_TRUE(Take().state == before.state) << "the library's state changed";
            if (host.driver != nullptr) {
                const StreamFormat answer = host.output;
                std::vector<Step> steps = Steps();
                steps.erase(steps.begin(), steps.begin() + static_cast<long>(before.trace));
                host.output = untouched;
                vd::ClearTrace();
                EXPECT_EQ(Call(row, Target::Live), row.code);
                EXPECT_EQ(memcmp(&host.output, &answer, sizeof answer), 0);
                EXPECT_EQ(Steps(), steps);
            }
            continue;
        }
        const Snapshot before = Take();
        EXPECT_EQ(Call(row, row.target), row.code);
        ExpectSame(before, Take());
    }
}

INSTANTIATE_TEST_SUITE_P(Personality, BadInputTableTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

// A block the host made up to look like the open driver's table, or a copy of
// it, does not close the driver: what it points at stays the host's, and the
// real table closes afterwards as it should.
TEST_F(BadInputTest, AForeignDriverTableClosesNothing) {
    Prepare(false);
    ASSERT_EQ(host.stream->CloseStream(host.stream), RC_OK);
    host.stream = nullptr;
    DriverTable foreign{};
    foreign.size = 32;
    foreign.blockHandle = host.driver->blockHandle;
    for (DriverTable *fake : {&foreign, &host.driverCopy}) {
        const Snapshot before = Take();
        EXPECT_EQ(host.driver->CloseDriver(fake), RC_BAD_SIZE);
        ExpectSame(before, Take());
    }
    EXPECT_EQ(host.driver->CloseDriver(host.driver), RC_OK);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
    // Taken back: the same address is now refused.
    EXPECT_EQ(host.driverCopy.CloseDriver(host.driver), RC_BAD_SIZE);
}

// A copy of a live stream does not count the stream off: the driver still
// refuses to close, and the real stream keeps working.
TEST_F(BadInputTest, ACopiedStreamTableClosesNothing) {
    Prepare(false);
    EXPECT_EQ(host.streamCopy.CloseStream(&host.streamCopy), RC_BAD_SIZE);
    EXPECT_EQ(State().openStreamCount, 1);
    EXPECT_EQ(host.driver->CloseDriver(host.driver), RC_STREAMS_OPEN);
    EXPECT_EQ(host.stream->SetFormat(host.stream, &host.format), RC_OK);
    CloseEverything({host.stream});
}

// The live streams are as many as the host opens: far more than a host
// needs, every one recognised and working, a closed one refused wherever it
// stood among them; only memory that runs out refuses one, and that changes
// nothing. Their record is the library's own memory, kept only while one
// is open.
TEST_F(BadInputTest, StreamsOpenAsLongAsMemoryLasts) {
    const StreamFormat format = records::Format();
    StreamTable *refused = nullptr;
    vd::FailCall(CallId::GlobalAlloc);
    EXPECT_EQ(table->OpenStream(table, &format, &refused), RC_NO_MEMORY);
    EXPECT_EQ(State().liveStreams, nullptr) << "an open refused with none open keeps no record";
    std::vector<StreamTable *> streams;
    for (int i = 0; i < 100; ++i) {
        streams.push_back(OpenOk());
    }
    EXPECT_EQ(State().openStreamCount, 100);
    for (StreamTable *s : streams) {
        ASSERT_EQ(s->StartVideo(s), RC_OK);
    }
    // The newest, the oldest and one between.
    for (size_t i : {size_t{99}, size_t{0}, size_t{50}}) {
        ASSERT_EQ(streams[i]->CloseStream(streams[i]), RC_OK);
        EXPECT_EQ(streams[1]->StartVideo(streams[i]), RC_BAD_SIZE) << i;
        streams.erase(streams.begin() + static_cast<long>(i));
    }
    vd::ClearTrace();
    vd::FailCall(CallId::GlobalAlloc);
    const Snapshot before = Take();
    EXPECT_EQ(table->OpenStream(table, &format, &refused), RC_NO_MEMORY);
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(Take().state == before.state);
    EXPECT_EQ(Steps(), std::vector<Step>{CallId::GlobalAlloc});
    streams.push_back(OpenOk());
    for (StreamTable *s : streams) {
        EXPECT_EQ(s->StartVideo(s), RC_OK);
    }
    EXPECT_EQ(State().openStreamCount, 98);
    for (StreamTable *s : streams) {
        ASSERT_EQ(s->CloseStream(s), RC_OK);
    }
    EXPECT_EQ(State().liveStreams, nullptr);
    EXPECT_EQ(table->CloseDriver(table), RC_OK);
    EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
}

} // namespace
