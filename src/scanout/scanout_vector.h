// The vector kernels, written once over an instruction set's operations
// (the Isa that the including unit defines first: scanout_sse41.cpp,
// scanout_avx2.cpp) and compiled in that unit alone, for that set. Each
// kernel works in blocks of Isa::LANES pixels, one colour a 32-bit lane,
// every 128 bits of a vector alike; the last part block goes through a
// block of local memory, so that the same code makes every pixel and
// nothing past the pixels given is read or written. Every block does what
// the portable kernels do per pixel, to the bit.
//
// Included by those units only, after <immintrin.h> and <string.h>, inside
// an unnamed namespace: no function here is seen outside its unit.

#define ZEL_KERNEL inline __attribute__((always_inline))

typedef Isa::V V;
constexpr uint32_t LANES = Isa::LANES;
constexpr char Z = -1; // a byte shuffled to zero

// The same 16-byte shuffle in every 128 bits.
ZEL_KERNEL V Mask(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8, char b9, char b10,
                  char b11, char b12, char b13, char b14, char b15) {
    return Isa::PerLane(_mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15));
}

ZEL_KERNEL V Word(uint32_t value) { return Isa::Set1(value); }

// ---- The blocks: LANES pixels each ----

// RGB 5-6-5 in the low half of each lane made a colour, each channel's top
// bits repeated below it: R at 8 + 3 and G at 5 - 1 bits up, B at 3 - 2.
ZEL_KERNEL V Expand565(V p) {
    const V red = Isa::And(Isa::template Shl<8>(p), Word(0xF80000));
    const V redBlueLow = Isa::And(Isa::template Shl<3>(p), Word(0x0700F8));
    const V green = Isa::And(Isa::template Shl<5>(p), Word(0xFC00));
    const V greenLow = Isa::And(Isa::template Shr<1>(p), Word(0x0300));
    const V blueLow = Isa::And(Isa::template Shr<2>(p), Word(0x0007));
    return Isa::Or(Isa::Or(red, redBlueLow), Isa::Or(Isa::Or(green, greenLow), blueLow));
}

template <uint32_t BYTES> ZEL_KERNEL V DesktopColours(V raw, const uint32_t *palette) {
    if constexpr (BYTES == 1) {
        return Isa::Gather(palette, raw);
    } else if constexpr (BYTES == 2) {
        return Expand565(raw);
    } else {
        return Isa::And(raw, Word(0xFFFFFF));
    }
}

// Colours of 2 x LANES pixels, in pixel order.
struct Two {
    V first, second;
};

// Channels of 2 x LANES pixels, a 16-bit lane each, pixel j of each 128
// bits' eight at lane j (so pixels 8k to 8k + 7 in the kth 128 bits).
struct Rgb16 {
    V r, g, b;
};

// The channels (saturated to 0-255 here) made colours.
ZEL_KERNEL Two Channels(V r, V g, V b) {
    const V bg = Isa::PackUnsigned(b, g);                                     // B0-7 G0-7 in each 128 bits
    const V rr = Isa::PackUnsigned(r, r);                                     // R0-7 R0-7
    const V pairs = Isa::UnpackLow8(bg, Isa::template ShiftBytesDown<8>(bg)); // B0 G0 B1 G1 ...
    const V reds = Isa::UnpackLow8(rr, Isa::Set1(0));                         // R0 0 R1 0 ...
    Two two{Isa::UnpackLow16(pairs, reds), Isa::UnpackHigh16(pairs, reds)};
    Isa::InOrder(two.first, two.second);
    return two;
}

ZEL_KERNEL Two Channels(const Rgb16 &c) { return Channels(c.r, c.g, c.b); }

ZEL_KERNEL V Half(uint32_t value) { return Isa::Set1(value << 16 | value); }

// 2 x LANES pixels of RGB 5-6-5, a 16-bit lane each, made colours: each
// channel's top bits repeated below it.
ZEL_KERNEL Rgb16 Rgb565Channels(V p) {
    const V r = Isa::Or(Isa::And(Isa::template Shr16<8>(p), Half(0xF8)), Isa::template Shr16<13>(p));
    const V g =
        Isa::Or(Isa::And(Isa::template Shr16<3>(p), Half(0xFC)), Isa::And(Isa::template Shr16<9>(p), Half(0x03)));
    const V b =
        Isa::Or(Isa::And(Isa::template Shl16<3>(p), Half(0xF8)), Isa::And(Isa::template Shr16<2>(p), Half(0x07)));
    return Rgb16{r, g, b};
}

ZEL_KERNEL Two Rgb565Block(V p) { return Channels(Rgb565Channels(p)); }

// Two signed byte weights, for the first (low) and second byte of each
// 16-bit lane.
ZEL_KERNEL V Weights(int a, int b) { return Half(static_cast<uint32_t>((b & 0xFF) << 8 | (a & 0xFF))); }

// A channel from its two parts: high + (low >> 8), each part a sum of two
// products of a lane's bytes (unsigned) and weights (signed bytes).
ZEL_KERNEL V Channel(V high, int highBias, V low, int lowBias) {
    return Isa::Add16(Isa::Add16(high, Half(static_cast<uint32_t>(highBias) & 0xFFFF)),
                      Isa::template Sar16<8>(Isa::Add16(low, Half(static_cast<uint32_t>(lowBias) & 0xFFFF))));
}

// LANES pairs of YUY2 made 2 x LANES colours, in 16-bit lanes, each lane a
// pixel's Y beside its pair's V (or U), so that one multiply-add of bytes
// gives two products summed. The portable kernel's 8.8 sum for red, 298
// (Y - 16) + 409 (V - 128) + 128, is 256 (Y + 2V - 272) + (42 Y - 103 V +
// 12640); floor division by 256 is the first part plus the second shifted
// down, which fits 16 bits (as green's and blue's do, split alike: 256 (Y -
// V + 112) + (42 Y - 100 U + 48 V + 6112), 256 (Y + 2U - 272) + (42 Y + 4 U
// - 1056)): the same value to the bit, clamped by the packing.
ZEL_KERNEL Rgb16 Yuy2Channels(V p) {
    const V yv = Isa::Shuffle(p, Mask(0, 3, 2, 3, 4, 7, 6, 7, 8, 11, 10, 11, 12, 15, 14, 15));
    const V yu = Isa::Shuffle(p, Mask(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13));
    const V r = Channel(Isa::MaddBytes(yv, Weights(1, 2)), -272, Isa::MaddBytes(yv, Weights(42, -103)), 12640);
    const V g = Channel(Isa::MaddBytes(yv, Weights(1, -1)), 112,
                        Isa::Add16(Isa::MaddBytes(yu, Weights(42, -100)), Isa::MaddBytes(yv, Weights(0, 48))), 6112);
    const V b = Channel(Isa::MaddBytes(yu, Weights(1, 2)), -272, Isa::MaddBytes(yu, Weights(42, 4)), -1056);
    return Rgb16{r, g, b};
}

ZEL_KERNEL Two Yuy2Block(V p) { return Channels(Yuy2Channels(p)); }

template <bool YUY2> ZEL_KERNEL Rgb16 SourceChannels(V p) { return YUY2 ? Yuy2Channels(p) : Rgb565Channels(p); }

// Colours' R, G, B bytes at the bottom of each 128 bits (12 of 16).
ZEL_KERNEL V PackedRgb(V colours) {
    return Isa::Shuffle(colours, Mask(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, Z, Z, Z, Z));
}

// ---- The kernels ----

// Whole blocks from the start, then the part block through local memory:
// block(in, out) reads PIXELS x IN bytes at in and writes PIXELS x OUT at out.
template <uint32_t IN, uint32_t OUT, uint32_t PIXELS = LANES, typename Block>
ZEL_KERNEL void InBlocks(const uint8_t *in, uint32_t count, uint8_t *out, Block block) {
    uint32_t i = 0;
    for (; i + PIXELS <= count; i += PIXELS) {
        block(in + i * IN, out + i * OUT);
    }
    if (i < count) {
        alignas(64) uint8_t from[PIXELS * IN] = {}, to[PIXELS * OUT];
        memcpy(from, in + i * IN, (count - i) * IN);
        block(from, to);
        memcpy(out + i * OUT, to, (count - i) * OUT);
    }
}

ZEL_KERNEL void StoreTwo(uint8_t *to, const Two &two) {
    Isa::Store(to, two.first);
    Isa::Store(to + sizeof(V), two.second);
}

template <uint32_t BYTES> void Desktop(const uint8_t *pixels, uint32_t count, const uint32_t *palette, uint32_t *to) {
    uint8_t *out = reinterpret_cast<uint8_t *>(to);
    if constexpr (BYTES == 2) {
        InBlocks<2, 4, 2 * LANES>(pixels, count, out,
                                  [](const uint8_t *in, uint8_t *o) { StoreTwo(o, Rgb565Block(Isa::Load(in))); });
    } else {
        InBlocks<BYTES, 4>(pixels, count, out, [palette](const uint8_t *in, uint8_t *o) {
            Isa::Store(o, DesktopColours<BYTES>(Isa::template Raw<BYTES>(in), palette));
        });
    }
}

void Rgb565(const uint8_t *pixels, uint32_t count, uint32_t *to) { Desktop<2>(pixels, count, nullptr, to); }

void Yuy2(const uint8_t *pairs, uint32_t pairCount, uint32_t *to) {
    InBlocks<4, 8>(pairs, pairCount, reinterpret_cast<uint8_t *>(to),
                   [](const uint8_t *in, uint8_t *o) { StoreTwo(o, Yuy2Block(Isa::Load(in))); });
}

// Offsets within a window of LANES from the block's first (any scale up,
// and down to nearly half) take the block's colours from that window of
// source colours, permuted; others each colour by itself.
void Gather(const uint32_t *from, uint32_t fromCount, const uint32_t *offsets, uint32_t count, uint32_t *to) {
    // A part block's missing offsets are 0: from[0] is there whenever count is.
    InBlocks<4, 4>(reinterpret_cast<const uint8_t *>(offsets), count, reinterpret_cast<uint8_t *>(to),
                   [from, fromCount](const uint8_t *in, uint8_t *out) {
                       uint32_t first;
                       memcpy(&first, in, 4);
                       const V at = Isa::Load(in);
                       const V within = Isa::Sub32(at, Word(first));
                       if (fromCount - first >= LANES && Isa::AllBelow(within, LANES)) {
                           Isa::Store(out, Isa::Permute(Isa::Load(from + first), within));
                       } else {
                           Isa::Store(out, Isa::Gather(from, at));
                       }
                   });
}

// Whether the 2 x LANES 16-bit words at p are all word, where Isa compares
// words a vector at a time (BYTE_PERMUTE's).
template <typename I = Isa> ZEL_KERNEL bool AllWordsAre(const uint8_t *p, uint32_t word) {
    return I::AllWordsAre(p, word);
}

// Whether the 2 x LANES 32-bit pixels at p all hold colour in their low
// three bytes (BYTE_PERMUTE's Isa).
template <typename I = Isa> ZEL_KERNEL bool AllColoursAre(const uint8_t *p, uint32_t colour) {
    return I::AllColoursAre(p, colour);
}

// The key test of LANES desktop pixels at p: video on the key, else the
// desktop's colour.
template <uint32_t BYTES> struct KeyTest {
    static constexpr uint32_t BITS = BYTES == 1 ? 0xFFu : BYTES == 2 ? 0xFFFFu : 0xFFFFFFu;
    V bits, wanted;
    uint32_t keyBits;
    const uint32_t *palette;

    KeyTest(uint32_t key, const uint32_t *colours)
        : bits(Word(BITS)), wanted(Word(key & BITS)), keyBits(key & BITS), palette(colours) {}
    ZEL_KERNEL V operator()(const uint8_t *p, V video) const {
        const V raw = Isa::template Raw<BYTES>(p);
        const auto keyed = Isa::Equal(Isa::And(raw, bits), wanted);
        // A window's area is all key: there the desktop's colours (5-6-5
        // expanded, the palette looked up, the top byte masked) are not made
        // at all.
        if (Isa::All(keyed)) {
            return video;
        }
        return Isa::Select(keyed, video, DesktopColours<BYTES>(raw, palette));
    }
    // Whether all 2 x LANES desktop pixels at p hold the key.
    ZEL_KERNEL bool AllKeyed(const uint8_t *p) const {
        if constexpr (BYTES == 2) {
            return AllWordsAre(p, keyBits);
        } else if constexpr (BYTES == 4) {
            return AllColoursAre(p, keyBits);
        }
        auto keyed = [this](const uint8_t *at) __attribute__((always_inline)) {
            return Isa::Equal(Isa::And(Isa::template Raw<BYTES>(at), bits), wanted);
        };
        return Isa::All(keyed(p)) && Isa::All(keyed(p + LANES * BYTES));
    }
};

template <uint32_t BYTES>
void Keyed(const uint8_t *pixels, const uint32_t *video, uint32_t count, uint32_t key, const uint32_t *palette,
           uint32_t *to) {
    const KeyTest<BYTES> test(key, palette);
    auto block = [&test](const uint8_t *p, const uint32_t *v, uint32_t *t) { Isa::Store(t, test(p, Isa::Load(v))); };
    uint32_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        block(pixels + i * BYTES, video + i, to + i);
    }
    if (i < count) {
        const uint32_t left = count - i;
        alignas(64) uint8_t p[LANES * BYTES] = {};
        alignas(64) uint32_t v[LANES] = {}, t[LANES];
        memcpy(p, pixels + i * BYTES, left * BYTES);
        memcpy(v, video + i, left * 4);
        block(p, v, t);
        memcpy(to + i, t, left * 4);
    }
}

// The channels of 2 x LANES pixels stored as words or as R, G, B bytes
// straight, where Isa permutes bytes across the vector (BYTE_PERMUTE).
template <typename I = Isa> ZEL_KERNEL void StoreWordsOf(uint8_t *to, const Rgb16 &c) {
    I::StoreWords(to, c.r, c.g, c.b);
}
template <typename I = Isa> ZEL_KERNEL void StoreRgbOf(uint8_t *to, const Rgb16 &c) { I::StoreRgb(to, c.r, c.g, c.b); }

// Source pixels made colours and put through the key test in one pass,
// 2 x LANES a block: the test waits on the desktop's memory, the colours
// on arithmetic, and in one loop the two overlap.
template <bool YUY2, uint32_t BYTES>
void Straight(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key, const uint32_t *palette,
              uint32_t *to) {
    const KeyTest<BYTES> test(key, palette);
    auto block = [&test](const uint8_t *s, const uint8_t *p, uint32_t *t) __attribute__((always_inline)) {
        const Rgb16 c = SourceChannels<YUY2>(Isa::Load(s));
        if constexpr (Isa::BYTE_PERMUTE && YUY2) {
            // All on the key, as a window's area is: the channels straight
            // into words, none of the desktop's colours made. YUY2 alone:
            // 5-6-5's channels cost less than the permutes, which measured
            // behind the colours made whole (2560 x 1440: 0.62 against 0.50
            // ms at 16 bits, 0.96 against 0.71 at 32).
            if (test.AllKeyed(p)) {
                StoreWordsOf(reinterpret_cast<uint8_t *>(t), c);
                return;
            }
        }
        const Two video = Channels(c);
        Isa::Store(t, test(p, video.first));
        Isa::Store(t + LANES, test(p + LANES * BYTES, video.second));
    };
    constexpr uint32_t BLOCK = 2 * LANES;
    uint32_t i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        block(source + i * 2, pixels + i * BYTES, to + i);
    }
    if (i < count) {
        const uint32_t left = count - i;
        alignas(64) uint8_t s[BLOCK * 2] = {}, p[BLOCK * BYTES] = {};
        alignas(64) uint32_t t[BLOCK];
        memcpy(s, source + i * 2, (YUY2 ? (left + 1) / 2 * 2 : left) * 2); // a last pixel's pair whole
        memcpy(p, pixels + i * BYTES, left * BYTES);
        block(s, p, t);
        memcpy(to + i, t, left * 4);
    }
}

// Each block stores a whole vector, of which LANES x 3 bytes are colours:
// while the rest of the store lands on pixels still to come it goes
// straight to the row, the blocks after that through local memory.
void Pack(const uint32_t *colours, uint32_t count, uint8_t *rgb) {
    constexpr uint32_t SPILL = sizeof(V) - LANES * 3;
    uint32_t i = 0;
    for (; (i + LANES) * 3 + SPILL <= count * 3; i += LANES) {
        Isa::StorePacked(rgb + i * 3, PackedRgb(Isa::Load(colours + i)));
    }
    InBlocks<4, 3>(reinterpret_cast<const uint8_t *>(colours + i), count - i, rgb + i * 3,
                   [](const uint8_t *in, uint8_t *out) {
                       alignas(64) uint8_t whole[sizeof(V)];
                       Isa::StorePacked(whole, PackedRgb(Isa::Load(in)));
                       memcpy(out, whole, LANES * 3);
                   });
}

// Straight's blocks, each packed as it is made: one all on the key
// straight from its channels where Isa permutes bytes, else while its whole
// vectors' spill lands on pixels still to come; the rest as Straight and
// Pack make it, through local memory (fewer than 3 x LANES pixels).
template <bool YUY2, uint32_t BYTES>
void StraightPacked(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key, const uint32_t *palette,
                    uint8_t *rgb) {
    const KeyTest<BYTES> test(key, palette);
    constexpr uint32_t BLOCK = 2 * LANES;
    constexpr uint32_t SPILL = sizeof(V) - LANES * 3;
    uint32_t i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        const Rgb16 c = SourceChannels<YUY2>(Isa::Load(source + i * 2));
        if constexpr (Isa::BYTE_PERMUTE && YUY2) {
            if (test.AllKeyed(pixels + i * BYTES)) {
                StoreRgbOf(rgb + i * 3, c); // exactly the block's bytes
                continue;
            }
        }
        if ((i + BLOCK) * 3 + SPILL > count * 3) {
            break;
        }
        const Two video = Channels(c);
        Isa::StorePacked(rgb + i * 3, PackedRgb(test(pixels + i * BYTES, video.first)));
        Isa::StorePacked(rgb + (i + LANES) * 3, PackedRgb(test(pixels + (i + LANES) * BYTES, video.second)));
    }
    if (i < count) {
        alignas(64) uint32_t colours[3 * LANES];
        Straight<YUY2, BYTES>(source + i * 2, pixels + i * BYTES, count - i, key, palette, colours);
        Pack(colours, count - i, rgb + i * 3);
    }
}

// The colour fill: wide stores on the vector's boundaries, from a pattern
// of the pixel repeated, read at the phase the first boundary of each row
// falls on.
void Fill(uint8_t *first, ptrdiff_t pitch, uint32_t width, uint32_t rows, uint32_t bytesPerPixel, uint32_t pixel) {
    constexpr size_t W = sizeof(V);
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    if (rowBytes == 0) {
        return; // nothing to fill, and first may name no memory at all
    }
    alignas(64) uint8_t pattern[4 * W];
    for (size_t i = 0; i < sizeof pattern; i += bytesPerPixel) {
        const size_t room = sizeof pattern - i;
        memcpy(pattern + i, &pixel, bytesPerPixel < room ? bytesPerPixel : room); // little-endian: the low bytes
    }
    uint8_t *row = first;
    for (uint32_t y = 0; y < rows; ++y, row += pitch) {
        if (rowBytes < 4 * W) {
            memcpy(row, pattern, rowBytes);
            continue;
        }
        Isa::Store(row, Isa::Load(pattern));
        const size_t skip = W - (reinterpret_cast<uintptr_t>(row) & (W - 1)); // to the first boundary, 1 to W
        const uint8_t *phased = pattern + skip % bytesPerPixel;
        const V a = Isa::Load(phased), b = Isa::Load(phased + W), c = Isa::Load(phased + 2 * W);
        uint8_t *at = row + skip;
        size_t left = rowBytes - skip;
        for (; left >= 3 * W; left -= 3 * W, at += 3 * W) {
            Isa::Store(at, a);
            Isa::Store(at + W, b);
            Isa::Store(at + 2 * W, c);
        }
        memcpy(at, phased, left);
    }
}

constexpr ScanoutKernels KERNELS = ZEL_SCANOUT_KERNELS;

#undef ZEL_KERNEL
