// zel-play's Y4M reader: the headers it takes and what it takes from them,
// each header it refuses with its reason, frames read as written, and a
// stream that ends or goes wrong inside a frame told as such.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "y4m_writer.h"
#include "zel-play/platform.h"
#include "zel-play/y4m.h"

namespace {

using play::Layout;
using play::Y4mReader;

// The bytes as a file to read (its frames seen where they lie), or as a
// pipe that holds them (its frames read into memory).
class InMemory {
  public:
    explicit InMemory(const std::string &bytes, bool pipe = false) : file_(pipe ? nullptr : tmpfile()) {
        int ends[2];
        if (pipe && bytes.size() < 65536 && ::pipe(ends) == 0) { // within what a pipe holds
            const bool written = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            close(ends[1]);
            file_ = written ? fdopen(ends[0], "rb") : nullptr;
            if (file_ == nullptr) {
                close(ends[0]);
            }
        } else if (file_ != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), file_);
            rewind(file_);
        }
    }
    ~InMemory() {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    InMemory(const InMemory &) = delete;
    InMemory &operator=(const InMemory &) = delete;
    FILE *file() const { return file_; }

  private:
    FILE *file_;
};

TEST(PlayY4m, TakesTheHeadersItReads) {
    const struct {
        std::string header;
        uint32_t w, h, rateNum, rateDen, aspectNum, aspectDen;
        Layout layout;
        play::Range range;
    } cases[] = {
        {"W352 H288 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG", 352, 288, 25, 1, 1, 1, Layout::I420, play::Range::Limited},
        {"W3 H5 F30000:1001", 3, 5, 30000, 1001, 1, 1, Layout::I420, play::Range::Limited},
        {"W7 H3 C422 A16:15 F0:0", 7, 3, 0, 0, 16, 15, Layout::Yuv422p, play::Range::Limited},
        {"W1 H1 C444 XCOLORRANGE=FULL", 1, 1, 0, 0, 1, 1, Layout::Yuv444p, play::Range::Full},
        {"W4 H4 C420mpeg2 Ib XCOLORRANGE=LIMITED Zlater A0:0", 4, 4, 0, 0, 1, 1, Layout::I420, play::Range::Limited},
        {"W16384 H2 C420paldv  F1:1", 16384, 2, 1, 1, 1, 1, Layout::I420, play::Range::Limited},
        {"W2 H16384 C420 Im", 2, 16384, 0, 0, 1, 1, Layout::I420, play::Range::Limited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        InMemory in("YUV4MPEG2 " + c.header + "\n");
        Y4mReader reader;
        std::string why;
        ASSERT_TRUE(reader.Open(in.file(), why)) << why;
        const play::Y4mHeader &h = reader.header();
        EXPECT_EQ(h.width, c.w);
        EXPECT_EQ(h.height, c.h);
        EXPECT_EQ(h.rateNum, c.rateNum);
        EXPECT_EQ(h.rateDen, c.rateDen);
        EXPECT_EQ(h.aspectNum, c.aspectNum);
        EXPECT_EQ(h.aspectDen, c.aspectDen);
        EXPECT_EQ(h.layout, c.layout);
        EXPECT_EQ(h.colour.range, c.range);
        EXPECT_EQ(reader.Next(why), Y4mReader::Read::End) << "a header without frames";
    }
}

TEST(PlayY4m, RefusesAHeaderItCannotPlayAndSaysWhy) {
    const struct {
        std::string bytes, why;
    } cases[] = {
        {"", "it is empty"},
        {"YUV4MPEG W3 H3\n", "it is not a Y4M file: it does not begin with YUV4MPEG2"},
        {"RIFF....WAVEfmt ", "it is not a Y4M file: it does not begin with YUV4MPEG2"},
        {"YUV4MPEG2 W3 H3", "the file ends inside its Y4M header"},
        {"YUV4MPEG2 H3\n", "the Y4M header gives no width (W)"},
        {"YUV4MPEG2 W3\n", "the Y4M header gives no height (H)"},
        {"YUV4MPEG2 W0 H3\n", "the Y4M header's W0 is not a width from 1 to 16384"},
        {"YUV4MPEG2 W16385 H3\n", "the Y4M header's W16385 is not a width from 1 to 16384"},
        {"YUV4MPEG2 W99999999999 H3\n", "the Y4M header's W99999999999 is not a width from 1 to 16384"},
        {"YUV4MPEG2 W-2 H3\n", "the Y4M header's W-2 is not a width from 1 to 16384"},
        {"YUV4MPEG2 W2 H0\n", "the Y4M header's H0 is not a height from 1 to 16384"},
        {"YUV4MPEG2 W2 H2 F25:0\n", "the Y4M header's F25:0 is not a frame rate (F30000:1001, say)"},
        {"YUV4MPEG2 W2 H2 F25\n", "the Y4M header's F25 is not a frame rate (F30000:1001, say)"},
        {"YUV4MPEG2 W2 H2 A1:0\n", "the Y4M header's A1:0 is not a pixel aspect (A1:1, say)"},
        {"YUV4MPEG2 W2 H2 Ix\n", "the Y4M header's Ix is not an interlacing (Ip, It, Ib, Im or I?)"},
        {"YUV4MPEG2 W2 H2 C411\n", "its colour space C411 is not one zel-play plays: it takes 8-bit 4:2:0 (C420, "
                                   "C420jpeg, C420mpeg2, C420paldv), C422 and C444"},
        {"YUV4MPEG2 W2 H2 Cmono\n", "its colour space Cmono is not one zel-play plays"},
        {"YUV4MPEG2 W2 H2 C420p10 XYSCSS=420P10\n", "its colour space C420p10 is not one zel-play plays"},
        {"YUV4MPEG2 W2 H2 C444alpha\n", "its colour space C444alpha is not one zel-play plays"},
        {"YUV4MPEG2 W16384 H16384 C444\n", "a frame of 16384x16384 is larger than zel-play reads (256 MiB a frame)"},
        {"YUV4MPEG2 W2 H2 X" + std::string(5000, 'x') + "\n", "its Y4M header is longer than 4096 bytes"},
        {"YUV4MPEG2 W2 H2 C420jpeg\r\n", "its Y4M header ends in CR LF, as a Windows text file's lines do: a Y4M "
                                         "header ends in LF alone"},
        {"YUV4MPEG2\r\n", "its Y4M header ends in CR LF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        InMemory in(c.bytes);
        Y4mReader reader;
        std::string why;
        EXPECT_FALSE(reader.Open(in.file(), why));
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        // Only a colour space is another reader's to try.
        EXPECT_EQ(reader.RefusedColourSpace(), c.why.rfind("its colour space", 0) == 0);
    }
}

TEST(PlayY4m, AStreamWhoseFirstBytesWereReadAlreadyIsReadOnFromThem) {
    const std::vector<uint8_t> a = y4m::PatternFrame(Layout::I420, 4, 2, 0);
    const std::string file = y4m::File("W4 H2 F25:1", {a});
    InMemory in(file.substr(9));
    Y4mReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(in.file(), why, file.substr(0, 9))) << why;
    EXPECT_EQ(reader.HeaderBytes(), "YUV4MPEG2 W4 H2 F25:1\n");
    EXPECT_EQ(reader.header().width, 4u);
    ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame) << why;
    EXPECT_EQ(reader.picture().plane[0][3], a[3]);
}

TEST(PlayY4m, ReadsFramesAsWrittenAndTellsAStreamThatGoesWrong) {
    const uint32_t w = 5, h = 3;
    const std::vector<uint8_t> a = y4m::PatternFrame(Layout::I420, w, h, 0),
                               b = y4m::PatternFrame(Layout::I420, w, h, 1);
    const std::string header = "YUV4MPEG2 W5 H3 F25:1 C420jpeg\n";
    const std::string frameA = "FRAME\n" + std::string(a.begin(), a.end());
    const std::string frameB = "FRAME Ixyz\n" + std::string(b.begin(), b.end()); // a FRAME line's own parameters
    ASSERT_EQ(a.size(), 5u * 3 + 2 * 3u * 2);
    const struct {
        const char *what;
        std::string bytes;
        int frames;
        std::string why; // "": the stream ends after the frames
    } cases[] = {
        {"two frames", header + frameA + frameB, 2, ""},
        {"the last frame cut short", header + frameA + frameB.substr(0, frameB.size() - 3), 1,
         "frame 2 is cut short: the file ends after 24 of its 27 bytes"},
        {"a frame that does not begin with FRAME", header + frameA + "FRAMX\n" + frameB, 1,
         "frame 2 does not begin with FRAME"},
        {"a FRAME line cut short", header + frameA + "FRAME", 1, "frame 2 is cut short inside its FRAME line"},
        {"a FRAME line without end", header + "FRAME " + std::string(5000, 'x'), 0,
         "frame 1's FRAME line is longer than 4096 bytes"},
        {"a FRAME line ending in CR LF", header + frameA + "FRAME\r\n" + std::string(b.begin(), b.end()), 1,
         "frame 2's FRAME line ends in CR LF: a Y4M line ends in LF alone"},
    };
    for (const auto &c : cases) {
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (pipe ? ", through a pipe" : ", from a file"));
            InMemory in(c.bytes, pipe);
            ASSERT_NE(in.file(), nullptr);
            Y4mReader reader;
            std::string why;
            ASSERT_TRUE(reader.Open(in.file(), why)) << why;
            for (int i = 0; i < c.frames; ++i) {
                ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame) << why;
                const play::Picture &p = reader.picture();
                const std::vector<uint8_t> &expected = i == 0 ? a : b;
                // The planes one after the other, rows of their own width.
                EXPECT_EQ(std::vector<uint8_t>(p.plane[0], p.plane[0] + w * h),
                          std::vector<uint8_t>(expected.begin(), expected.begin() + w * h));
                EXPECT_EQ(p.plane[2][5], expected[w * h + 6 + 5]) << "the last V sample";
                EXPECT_EQ(p.stride[1], 3);
            }
            EXPECT_EQ(reader.Next(why), c.why.empty() ? Y4mReader::Read::End : Y4mReader::Read::Failed);
            EXPECT_EQ(why, c.why);
        }
    }
    // A file read again from its first frame.
    InMemory in(header + frameA + frameB);
    Y4mReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(in.file(), why));
    ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame);
    ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame);
    ASSERT_TRUE(reader.Rewind(why)) << why;
    ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame);
    EXPECT_EQ(reader.picture().plane[0][0], a[0]);
}

// A file past 2 GiB (frames of 8K and more are 50 MB each): its length
// told in frames, a frame past 2 GiB sought and read where it lies. Sparse:
// only the FRAME lines and the last frame's first bytes are written.
TEST(PlayY4m, AFileLargerThan2GiBIsReadAndSought) {
    const std::string header = "YUV4MPEG2 W8192 H8192 C420\n";
    const uint64_t frame = 8192ull * 8192 * 3 / 2 + 6, frames = 22; // 2.2 GB
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    bool written = fwrite(header.data(), 1, header.size(), file) == header.size();
    for (uint64_t i = 0; i < frames && written; ++i) {
        written = play::SeekFile(file, static_cast<int64_t>(header.size() + i * frame), SEEK_SET) &&
                  fwrite("FRAME\n", 1, 6, file) == 6 && fputc(static_cast<int>(i), file) != EOF;
    }
    // The last frame's last byte, so that the file holds it whole.
    written = written && play::SeekFile(file, static_cast<int64_t>(header.size() + frames * frame - 1), SEEK_SET) &&
              fputc(0, file) != EOF && fflush(file) == 0;
    if (!written) {
        fclose(file);
        GTEST_SKIP() << "the temporary directory does not hold a file of 2.2 GB";
    }
    rewind(file);
    Y4mReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(file, why)) << why;
    EXPECT_EQ(reader.FramesInFile(), frames);
    ASSERT_TRUE(reader.Seek(frames - 1, why)) << why;
    ASSERT_EQ(reader.Next(why), Y4mReader::Read::Frame) << why;
    EXPECT_EQ(reader.picture().plane[0][0], frames - 1);
    EXPECT_EQ(reader.Next(why), Y4mReader::Read::End) << why;
    fclose(file);
}

} // namespace
