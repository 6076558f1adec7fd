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

// Two pairs in each 128 bits' low eight bytes made four colours: 8.8 fixed
// point in 32-bit lanes through pmaddwd, whose word pairs multiply exactly,
// so the sums are the portable kernel's; shifted down, packed with
// saturation (to 16 bits, where every sum fits, then to 0-255).
ZEL_KERNEL V Yuy2Colours(V pairs) {
    const V luma = Isa::Shuffle(pairs, Mask(0, Z, Z, Z, 2, Z, Z, Z, 4, Z, Z, Z, 6, Z, Z, Z));   // words Y, 0
    const V chroma = Isa::Shuffle(pairs, Mask(1, Z, 3, Z, 1, Z, 3, Z, 5, Z, 7, Z, 5, Z, 7, Z)); // words U, V
    const V c = Isa::Madd(Isa::Add16(luma, Word(0x0001FFF0)), Word(128u << 16 | 298));          // 298 (Y - 16) + 128
    const V de = Isa::Add16(chroma, Word(0xFF80FF80));                                          // U - 128, V - 128
    const V r = Isa::template Sar<8>(Isa::Add32(c, Isa::Madd(de, Word(409u << 16))));
    const V g = Isa::template Sar<8>(Isa::Add32(c, Isa::Madd(de, Word(0xFF30FF9C)))); // -100, -208
    const V b = Isa::template Sar<8>(Isa::Add32(c, Isa::Madd(de, Word(516))));
    const V bytes = Isa::PackUnsigned(Isa::PackSigned(b, g), Isa::PackSigned(r, r)); // B0-3 G0-3 R0-3 R0-3
    return Isa::Shuffle(bytes, Mask(0, 4, 8, Z, 1, 5, 9, Z, 2, 6, 10, Z, 3, 7, 11, Z));
}

// Colours' R, G, B bytes at the bottom of each 128 bits (12 of 16).
ZEL_KERNEL V PackedRgb(V colours) {
    return Isa::Shuffle(colours, Mask(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, Z, Z, Z, Z));
}

// ---- The kernels ----

// Whole blocks from the start, then the part block through local memory:
// block(in, out) reads LANES x IN bytes at in and writes LANES x OUT at out.
template <uint32_t IN, uint32_t OUT, typename Block>
ZEL_KERNEL void InBlocks(const uint8_t *in, uint32_t count, uint8_t *out, Block block) {
    uint32_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        block(in + i * IN, out + i * OUT);
    }
    if (i < count) {
        alignas(64) uint8_t from[LANES * IN] = {}, to[LANES * OUT];
        memcpy(from, in + i * IN, (count - i) * IN);
        block(from, to);
        memcpy(out + i * OUT, to, (count - i) * OUT);
    }
}

template <uint32_t BYTES> void Desktop(const uint8_t *pixels, uint32_t count, const uint32_t *palette, uint32_t *to) {
    InBlocks<BYTES, 4>(pixels, count, reinterpret_cast<uint8_t *>(to), [palette](const uint8_t *in, uint8_t *out) {
        Isa::Store(out, DesktopColours<BYTES>(Isa::template Raw<BYTES>(in), palette));
    });
}

void Rgb565(const uint8_t *pixels, uint32_t count, uint32_t *to) { Desktop<2>(pixels, count, nullptr, to); }

void Yuy2(const uint8_t *pairs, uint32_t pairCount, uint32_t *to) {
    // Counted in pixels, two bytes in and four out each: a block, and so the
    // part block too, holds whole pairs.
    static_assert(LANES % 2 == 0, "whole pairs a block");
    InBlocks<2, 4>(pairs, pairCount * 2, reinterpret_cast<uint8_t *>(to),
                   [](const uint8_t *in, uint8_t *out) { Isa::Store(out, Yuy2Colours(Isa::LoadPairs(in))); });
}

void Gather(const uint32_t *from, const uint32_t *offsets, uint32_t count, uint32_t *to) {
    // A part block's missing offsets are 0: from[0] is there whenever count is.
    InBlocks<4, 4>(reinterpret_cast<const uint8_t *>(offsets), count, reinterpret_cast<uint8_t *>(to),
                   [from](const uint8_t *in, uint8_t *out) { Isa::Store(out, Isa::Gather(from, Isa::Load(in))); });
}

template <uint32_t BYTES>
void Keyed(const uint8_t *pixels, const uint32_t *desktop, const uint32_t *video, uint32_t count, uint32_t key,
           uint32_t *to) {
    constexpr uint32_t BITS = BYTES == 1 ? 0xFFu : BYTES == 2 ? 0xFFFFu : 0xFFFFFFu;
    const V bits = Word(BITS), wanted = Word(key & BITS);
    auto block = [&](const uint8_t *p, const uint32_t *d, const uint32_t *v, uint32_t *t) {
        const V keyed = Isa::Equal(Isa::And(Isa::template Raw<BYTES>(p), bits), wanted);
        Isa::Store(t, Isa::Select(keyed, Isa::Load(v), Isa::Load(d)));
    };
    uint32_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        block(pixels + i * BYTES, desktop + i, video + i, to + i);
    }
    if (i < count) {
        const uint32_t left = count - i;
        alignas(64) uint8_t p[LANES * BYTES] = {};
        alignas(64) uint32_t d[LANES] = {}, v[LANES] = {}, t[LANES];
        memcpy(p, pixels + i * BYTES, left * BYTES);
        memcpy(d, desktop + i, left * 4);
        memcpy(v, video + i, left * 4);
        block(p, d, v, t);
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

constexpr ScanoutKernels KERNELS = {
    {Desktop<1>, Desktop<2>, Desktop<3>, Desktop<4>}, Rgb565, Yuy2, Gather,
    {Keyed<1>, Keyed<2>, Keyed<3>, Keyed<4>},         Pack,
};

#undef ZEL_KERNEL
