// The datafile writer and reader: round trips, the exact stored bytes, the
// error codes and damaged files.
#include "kit/datafile_writer.h"
#include "kit/kit_state.h"
#include "kit_fixture.h"

namespace kit::test {
namespace {

// Builds datafiles in memory or on disk, changes some of them by hand, and reads them back through
// openDatafile and the unpack calls, comparing layers and palettes with the source data. The tests
// fix the format: 8 header bytes, 256 directory entries of 4 bytes, thus the first packet at 8 + 4
// * 256 = 1032, then a tag and run-encoded data in each packet. The kit holds one open datafile at
// a time, so the fixture closes it after each test, and a test that opens several closes each
// before the next.
constexpr std::size_t kFirstPacket = 1032;

// A full-screen picture with runs of every length the encoder treats
// differently, including runs of 255.
std::vector<uint8_t> testPicture() {
    std::vector<uint8_t> p(kLayerBytes);
    // Steps through runs of seven equal pixels as the background for the long runs put in below.
    for (int i = 0; i < kLayerBytes; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i / 7) % 256);
    // 300 copies of the marker value are more than one escape can hold, which is 256 for this
    // value.
    std::fill(p.begin() + 1000, p.begin() + 1300, 255);
    // 600 equal bytes need several escapes, since other values go up to 255 per escape.
    std::fill(p.begin() + 2000, p.begin() + 2600, 9);
    // Exactly 256 copies of the marker, the length whose count is stored as 0.
    std::fill(p.begin() + 5000, p.begin() + 5256, 255);
    return p;
}

// Distinct neighbours and no 255: stored one byte per pixel without a password.
std::vector<uint8_t> plainPicture() {
    std::vector<uint8_t> p(kLayerBytes);
    // As each pixel takes one byte, pixel i lies at kFirstPacket + 8 + i. The damaged files are
    // cut with this sum.
    for (int i = 0; i < kLayerBytes; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 250);
    return p;
}

Palette testPalette(int seed) {
    Palette p;
    // Stays within 0 to 63, and palettes with neighbouring seeds differ in each byte: byte 10 is
    // 70 % 64 = 6 with seed 0 and 7 with seed 1.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + seed) % 64);
    return p;
}

class Datafile : public KitTest {
protected:
    void TearDown() override {
        // Runs even when an assertion ended the test early, so an open datafile cannot make the
        // next test's openDatafile fail with code 4.
        closeDatafile();
        KitTest::TearDown();
    }
    std::string write(const std::vector<DatafilePacket>& packets, const std::string& password,
                      const std::string& name = "TEST.DAT") {
        const std::string path = dir_.file(name);
        // ASSERT_TRUE works only in functions returning void, so a failed write is recorded here
        // and the path is still returned.
        EXPECT_TRUE(writeDatafile(path, packets, password));
        return path;
    }
    // Ten packets laid out like the game's: pictures 0..4, palettes 5..9.
    std::string writeGameLike(const std::string& password) {
        std::vector<DatafilePacket> packets;
        for (int k = 0; k < 5; ++k) {
            std::vector<uint8_t> p = testPicture();
            // The first pixel carries the packet number; otherwise the five pictures would be
            // equal and a mixed-up packet would go unnoticed.
            p[0] = static_cast<uint8_t>(k);
            packets.push_back(imagePacket(320, 200, p));
        }
        for (int k = 0; k < 5; ++k) packets.push_back(palettePacket(testPalette(k)));
        return write(packets, password);
    }
    std::vector<uint8_t> layer(int n) { return {layerPixels(n), layerPixels(n) + kLayerBytes}; }
    TempDir dir_;
};

// A password to write with and one to read with, which must count as the same.
struct PasswordCase {
    const char* name;
    const char* written;
    const char* read;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class DatafileRoundTrip : public Datafile, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(DatafileRoundTrip, ReadsBackWhatWasWritten) {
    const std::string path = writeGameLike(GetParam().written);
    ASSERT_EQ(openDatafile(path, GetParam().read), 0);
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(unpackImageToLayer(k, 2, 0, 0), 0) << k;
        std::vector<uint8_t> expected = testPicture();
        expected[0] = static_cast<uint8_t>(k);
        EXPECT_EQ(layer(2), expected) << k;
    }
    for (int k = 0; k < 5; ++k) {
        Palette p{};
        ASSERT_EQ(unpackPalette(5 + k, p), 0);
        EXPECT_EQ(p, testPalette(k));
    }
}

// Passwords match regardless of case and only by their first eight characters: LONGPASSWORD is cut
// to LONGPASS, and longpassXYZ comes to the same.
INSTANTIATE_TEST_SUITE_P(
    Passwords, DatafileRoundTrip,
    ::testing::Values(PasswordCase{"none", "", ""}, PasswordCase{"pyxie", "PYXIE", "PYXIE"},
                      PasswordCase{"lower_case", "PYXIE", "pyxie"},
                      PasswordCase{"written_lower_case", "pyxie", "PYXIE"},
                      PasswordCase{"only_eight_count", "LONGPASSWORD", "LONGPASS"},
                      PasswordCase{"long_read_lower", "LONGPASS", "longpassXYZ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Datafile, WrongPasswordShowsOnlyWhenUnpacking) {
    const std::string path = writeGameLike("PYXIE");
    // Opening does not test the password; the packet's tag does so later. PYXIE and PIXIE differ
    // in the second letter by 16, so the M of the IMG tag decodes as 77 + 16 = 93 and the tag no
    // longer fits.
    ASSERT_EQ(openDatafile(path, "PIXIE"), 0);
    EXPECT_EQ(unpackImageToLayer(0, 2, 0, 0), 3);
    EXPECT_EQ(kitLastErrorText(), "Bad password or corrupted data");
    Palette p{};
    EXPECT_EQ(unpackPalette(5, p), 3);
}

TEST_F(Datafile, NoPasswordFileReadWithPyxieFails) {
    const std::string path = writeGameLike("");
    ASSERT_EQ(openDatafile(path, "PYXIE"), 0);
    EXPECT_EQ(unpackImageToLayer(1, 3, 0, 0), 3);
    EXPECT_EQ(kitError(), KitError::BadPassword);
}

TEST_F(Datafile, UnpackErrors) {
    Palette p{};
    // Nothing is open yet, and that is reported as code 1 although the packet numbers would be
    // valid later.
    EXPECT_EQ(unpackImageToLayer(0, 2, 0, 0), 1);
    EXPECT_EQ(kitLastErrorText(), "Datafile not yet opened");
    EXPECT_EQ(unpackPalette(5, p), 1);

    const std::string path = writeGameLike("PYXIE");
    ASSERT_EQ(openDatafile(path, "PYXIE"), 0);
    // The ten packets are numbered 0 to 9, so 10 is the first number past the end.
    EXPECT_EQ(unpackImageToLayer(10, 2, 0, 0), 2);
    EXPECT_EQ(kitLastErrorText(), "Unknown packet ID");
    EXPECT_EQ(unpackPalette(-1, p), 2);

    // A known fill, so that a failed unpack which wrote even one other value into the layer is
    // noticed.
    fillBox(2, 0, 0, 319, 199, 77);
    EXPECT_EQ(unpackImageToLayer(5, 2, 0, 0), 3);  // a palette packet
    EXPECT_EQ(kitLastErrorText(), "Bad password or corrupted data");
    EXPECT_EQ(layer(2), std::vector<uint8_t>(kLayerBytes, 77));
    EXPECT_EQ(unpackPalette(0, p), 3);  // a picture packet

    // A failed unpack leaves the datafile usable.
    EXPECT_EQ(unpackPalette(5, p), 0);
    EXPECT_EQ(p, testPalette(0));
}

TEST_F(Datafile, OpenErrors) {
    EXPECT_EQ(openDatafile(dir_.file("NONE.DAT"), ""), 1);
    EXPECT_EQ(kitLastErrorText(), "Unable to open file");

    // Five bytes are fewer than the 8 of the header, so the reader must notice the short file.
    writeBytes(dir_.file("SHORT.DAT"), {'B', 'R', 'V', 'P', 'a'});
    EXPECT_EQ(openDatafile(dir_.file("SHORT.DAT"), ""), 3);
    EXPECT_EQ(kitLastErrorText(), "Unknown or bad file format");

    // Full length, but with a capital K where the signature has a small one.
    writeBytes(dir_.file("MAGIC.DAT"), {'B', 'R', 'V', 'P', 'a', 'C', 'K', 0});
    EXPECT_EQ(openDatafile(dir_.file("MAGIC.DAT"), ""), 3);

    const std::string path = writeGameLike("");
    ASSERT_EQ(openDatafile(path, ""), 0);
    EXPECT_EQ(openDatafile(path, ""), 4);
    EXPECT_EQ(kitLastErrorText(), "Can't open two datafiles at once");
    Palette p{};
    EXPECT_EQ(unpackPalette(6, p), 0);  // the first one stays open
    EXPECT_EQ(p, testPalette(1));

    kitClose();  // closes the datafile
    ASSERT_EQ(kitInit(4, 0, 0), 0);
    EXPECT_EQ(unpackPalette(6, p), 1);
}

TEST_F(Datafile, UnpackingAgainGivesTheSameResult) {
    const std::string path = writeGameLike("PYXIE");
    ASSERT_EQ(openDatafile(path, "PYXIE"), 0);
    Palette first{};
    Palette second{};
    ASSERT_EQ(unpackImageToLayer(1, 3, 0, 0), 0);
    const std::vector<uint8_t> once = layer(3);
    ASSERT_EQ(unpackPalette(6, first), 0);
    // Without clearing, the second comparison could pass on pixels left by the first unpack.
    clearLayer(3);
    ASSERT_EQ(unpackImageToLayer(1, 3, 0, 0), 0);
    ASSERT_EQ(unpackPalette(6, second), 0);
    EXPECT_EQ(layer(3), once);
    EXPECT_EQ(first, second);
    // Unpacking never touches the screen colours.
    EXPECT_EQ(hardwarePalette(), detail::startPalette());
}

TEST_F(Datafile, SmallPictureLandsAtItsPlace) {
    // Pixels are stored row by row: the one at column 2 of row 1 is number 1 * 3 + 2 = 5, the
    // value 6, and lands at (12, 21).
    std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6};
    const std::string path = write({imagePacket(3, 2, p)}, "");
    ASSERT_EQ(openDatafile(path, ""), 0);
    fillBox(1, 0, 0, 319, 199, 99);
    ASSERT_EQ(unpackImageToLayer(0, 1, 10, 20), 0);
    EXPECT_EQ(pixel(1, 10, 20), 1);
    EXPECT_EQ(pixel(1, 12, 20), 3);
    EXPECT_EQ(pixel(1, 10, 21), 4);
    EXPECT_EQ(pixel(1, 12, 21), 6);
    EXPECT_EQ(pixel(1, 13, 20), 99);
    EXPECT_EQ(inked(1), kLayerBytes);
}

// ---- the stored bytes

struct EncodingCase {
    const char* name;
    std::vector<uint8_t> pixels;  // one row
    std::vector<uint8_t> stored;  // the content as stored, without a password
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> run(std::size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

class Encoding : public Datafile, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Encoding, StoresRunsAndDecodesThemBack) {
    const EncodingCase& c = GetParam();
    const int width = static_cast<int>(c.pixels.size());
    const std::vector<uint8_t> file = encodeDatafile({imagePacket(width, 1, c.pixels)}, "");
    // The signature, then the number of packets less one, here 0, then the first directory entry
    // with its lowest byte first: 0x0408 = 1032.
    std::vector<uint8_t> header = {'B', 'R', 'V', 'P', 'a', 'C', 'k', 0, 0x08, 0x04, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12), header);
    // The content is the last pass of the file.
    ASSERT_GE(file.size(), kFirstPacket + 4 + c.stored.size());
    // Compared from the end, because the size fields before the content are run-encoded too and
    // vary in length: width 256 and height 1 are the bytes 0, 1, 1, 0, whose two ones become an
    // escape.
    EXPECT_EQ(std::vector<uint8_t>(file.end() - static_cast<long>(c.stored.size()), file.end()), c.stored);

    writeBytes(dir_.file("RUN.DAT"), file);
    ASSERT_EQ(openDatafile(dir_.file("RUN.DAT"), ""), 0);
    ASSERT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(layerPixels(1), layerPixels(1) + width), c.pixels);
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An escape is 255, count, value. A literal 255 would look like one, so even a single 255 is
// escaped. Count 0 stands for 256, which the writer uses for the value 255 only: 256 sevens become
// an escape of 255 and one literal 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encoding,
    ::testing::Values(
        EncodingCase{"single_255", {255}, {255, 1, 255}},
        EncodingCase{"literals_and_a_pair", {3, 4, 4, 5}, {3, 255, 2, 4, 5}},
        EncodingCase{"256_copies_of_255", run(256, 255), {255, 0, 255}},
        EncodingCase{"257_copies_of_255", run(257, 255), {255, 0, 255, 255, 1, 255}},
        EncodingCase{"256_equal_bytes", run(256, 7), {255, 255, 7, 7}},
        EncodingCase{"mixed", concat(concat({8, 255, 255}, run(3, 0)), {255, 8}),
                     {8, 255, 2, 255, 255, 3, 0, 255, 1, 255, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Datafile, ThreeHundredTwentyEqualPixelsAreTwoEscapes) {
    const std::vector<uint8_t> file = encodeDatafile({imagePacket(320, 1, run(320, 7))}, "");
    // The header pass turns the two 1 bytes of "width 320, height 1" into a run.
    const std::vector<uint8_t> expected = {'I', 'M', 'G', 254, 0x40, 255, 2, 1, 0, 255, 255, 7, 255, 65, 7};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + kFirstPacket, file.end()), expected);
    writeBytes(dir_.file("ROW.DAT"), file);
    ASSERT_EQ(openDatafile(dir_.file("ROW.DAT"), ""), 0);
    ASSERT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
    // Reads one pixel more than the row has; it must still be 0, so the last run stopped at 255 +
    // 65 = 320.
    EXPECT_EQ(std::vector<uint8_t>(layerPixels(1), layerPixels(1) + 321), concat(run(320, 7), {0}));
}

TEST_F(Datafile, PasswordScramblesEveryStoredByteAndRestartsPerPacket) {
    Palette black{};
    const std::vector<uint8_t> file =
        encodeDatafile({palettePacket(black), imagePacket(1, 1, {255})}, "ab");
    ASSERT_GT(file.size(), kFirstPacket + 12);
    // The second directory entry, lowest byte first; it marks where the palette packet ends and
    // the picture packet begins.
    const uint32_t second = file[12] | (file[13] << 8) | (file[14] << 16) | (file[15] << 24);
    // PAL tag, then 768 zeros as three runs of 255 and a pair.
    const std::vector<uint8_t> plainPalette = {'P', 'A', 'L', 254, 255, 255, 0, 255, 255, 0,
                                               255, 255, 0, 255, 3, 0};
    std::vector<uint8_t> stored;
    // The password is used in capitals and its letters are added in turn, modulo 256: P (80) plus
    // A (65) is stored as 145, and 254 plus B (66) wraps to 64.
    for (std::size_t i = 0; i < plainPalette.size(); ++i)
        stored.push_back(static_cast<uint8_t>(plainPalette[i] + (i % 2 ? 'B' : 'A')));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + kFirstPacket, file.begin() + second), stored);
    const std::vector<uint8_t> plainImage = {'I', 'M', 'G', 254, 1, 0, 1, 0, 255, 1, 255};
    stored.clear();
    // The index starts at 0 again, so the second packet begins with the first letter of the
    // password whatever the length of the packet before it.
    for (std::size_t i = 0; i < plainImage.size(); ++i)
        stored.push_back(static_cast<uint8_t>(plainImage[i] + (i % 2 ? 'B' : 'A')));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + second, file.end()), stored);
}

TEST_F(Datafile, EscapeWithCountZeroGives256Copies) {
    // Written by hand: the writer never stores a zero count for other bytes.
    std::vector<uint8_t> file = encodeDatafile({imagePacket(256, 1, run(256, 1))}, "");
    // Keeps the header and the directory, whose entry 0 still points to 1032, and drops the packet
    // so that a handmade one can take its place.
    file.resize(kFirstPacket);
    // Width 256 and height 1 as plain bytes: the reader takes the two ones as literals, though the
    // writer would store them as a run.
    const std::vector<uint8_t> packet = {'I', 'M', 'G', 254, 0, 1, 1, 0, 255, 0, 7};
    file.insert(file.end(), packet.begin(), packet.end());
    writeBytes(dir_.file("ZERO.DAT"), file);
    ASSERT_EQ(openDatafile(dir_.file("ZERO.DAT"), ""), 0);
    ASSERT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(layerPixels(1), layerPixels(1) + 257), concat(run(256, 7), {0}));
}

// The file is read in blocks of 4096 bytes from the packet's start: a run
// whose marker, count or value falls on either side of a block's end
// decodes like any other, with a password and without.
TEST_F(Datafile, RunsAcrossTheEndOfAReadBlock) {
    // 4480 pixels, enough for literals up to and beyond the block end at byte 4096.
    constexpr int kWidth = 320, kHeight = 14;
    const std::string keys[] = {"", "AB"};
    // Marker offsets 4092 to 4096 move the three bytes of the escape across the block end. At 4094
    // the count is the last byte of the first block and the value the first of the next; at 4096
    // the whole escape lies in the second block.
    for (const std::string& key : keys)
        for (int marker = 4092; marker <= 4096; ++marker) {
            const int literals = marker - 8;  // after the tag and the size
            std::vector<uint8_t> plain = {'I', 'M', 'G', 254, kWidth & 255, kWidth >> 8, kHeight, 0};
            std::vector<uint8_t> expected;
            auto literal = [&](int i) {
                // Values 1 to 200 with unequal neighbours: never the marker 255, so each literal
                // is one byte and one pixel, and the marker's offset stays exact.
                plain.push_back(static_cast<uint8_t>(1 + i % 200));
                expected.push_back(static_cast<uint8_t>(1 + i % 200));
            };
            for (int i = 0; i < literals; ++i) literal(i);
            plain.insert(plain.end(), {255, 100, 9});
            expected.insert(expected.end(), 100, 9);
            // Fills the picture up to its declared size, which also checks that decoding goes on
            // correctly after the run.
            for (int i = 0; expected.size() < kWidth * kHeight; ++i) literal(i);
            // Supplies the header and directory only; its small packet is cut off and replaced by
            // the handmade bytes.
            std::vector<uint8_t> file = encodeDatafile({imagePacket(1, 1, {1})}, key);
            file.resize(kFirstPacket);
            // The key position counts from the packet's start, not from the start of a read block,
            // so it must carry on across the block end.
            for (std::size_t i = 0; i < plain.size(); ++i)
                file.push_back(static_cast<uint8_t>(plain[i] + (key.empty() ? 0 : key[i % key.size()])));
            writeBytes(dir_.file("BLOCK.DAT"), file);
            ASSERT_EQ(openDatafile(dir_.file("BLOCK.DAT"), key), 0);
            ASSERT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
            EXPECT_EQ(std::vector<uint8_t>(layerPixels(1), layerPixels(1) + kWidth * kHeight), expected)
                << "marker at " << marker << (key.empty() ? "" : " with a password");
            // Needed before the next round, as a second openDatafile would be refused with code 4.
            closeDatafile();
        }
}

TEST_F(Datafile, WriterLimits) {
    EXPECT_TRUE(encodeDatafile({}, "").empty());
    // 256 packets is the limit, since the header stores the number less one in a single byte. 257
    // must give an empty result, and so must no packets at all.
    std::vector<DatafilePacket> many(257, palettePacket(Palette{}));
    EXPECT_TRUE(encodeDatafile(many, "").empty());
    many.pop_back();
    const std::vector<uint8_t> file = encodeDatafile(many, "");
    EXPECT_EQ(file[7], 255);
    EXPECT_FALSE(writeDatafile(dir_.file("missing/X.DAT"), many, ""));
}

// ---- damaged files

struct DamageCase {
    const char* name;
    // Turns a good file (picture 0: plainPicture, palette 1: testPalette(0),
    // no password) into a damaged one.
    void (*damage)(std::vector<uint8_t>& file);
    // The code unpackImageToLayer must return. It is 0 even when pixels are missing, as long as
    // the packet's tag was read.
    int16_t imageCode;
    // Index into plainPicture of the pixel expected at (x, y), -1 where the
    // layer must keep its old contents.
    int (*source)(int x, int y);
    int16_t paletteCode;
    int goodPaletteBytes;  // leading palette bytes that arrive; the rest keep their value
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

uint32_t entryOf(const std::vector<uint8_t>& f, int k) {
    const std::size_t at = 8 + 4 * static_cast<std::size_t>(k);
    // The cast keeps the top byte from being shifted into the sign of an int, which matters for
    // offsets such as 0xFFFFFFF0.
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}

void setEntryOf(std::vector<uint8_t>& f, int k, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[8 + 4 * static_cast<std::size_t>(k) + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Overwrites the size in place. This works because 320 by 200 is stored as 0x40, 1, 0xC8, 0,
// without a run, so each field keeps its plain position. The new bytes must not include 255, which
// would be read as a marker.
void setSize(std::vector<uint8_t>& f, int width, int height) {
    f[kFirstPacket + 4] = static_cast<uint8_t>(width & 0xFF);
    f[kFirstPacket + 5] = static_cast<uint8_t>(width >> 8);
    f[kFirstPacket + 6] = static_cast<uint8_t>(height & 0xFF);
    f[kFirstPacket + 7] = static_cast<uint8_t>(height >> 8);
}

// The source index when picture and layer have the same width.
int whole(int x, int y) { return y * 320 + x; }
int none(int, int) { return -1; }

// Runs each damage through both unpack calls, so a broken picture must not spoil the palette and
// the reverse.
class Damaged : public Datafile, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damaged, NeverReadsOrWritesOutOfBounds) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> file =
        encodeDatafile({imagePacket(320, 200, plainPicture()), palettePacket(testPalette(0))}, "");
    c.damage(file);
    writeBytes(dir_.file("BAD.DAT"), file);
    ASSERT_EQ(openDatafile(dir_.file("BAD.DAT"), ""), 0);

    // plainPicture has no 255, so a pixel of that value was certainly not written by the unpack.
    fillBox(1, 0, 0, 319, 199, 255);
    EXPECT_EQ(unpackImageToLayer(0, 1, 0, 0), c.imageCode);
    const std::vector<uint8_t> plain = plainPicture();
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const int from = c.source(x, y);
            ASSERT_EQ(pixel(1, x, y), from < 0 ? 255 : plain[static_cast<std::size_t>(from)]) << x << "," << y;
        }

    Palette p;
    // 99 lies outside the palette range of 0 to 63, so bytes that never arrived can be told from
    // stored ones.
    p.fill(99);
    EXPECT_EQ(unpackPalette(1, p), c.paletteCode);
    const Palette good = testPalette(0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(p[i], i < c.goodPaletteBytes ? good[i] : 99) << "byte " << i;
}

// Data that ends early is no error: what arrived stays, the rest keeps its old value, and the code
// is 0. Code 3 comes when the tag cannot be read or does not fit, as for an entry of 0, which
// points at the file's own signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"intact", [](std::vector<uint8_t>&) {}, 0, whole, 0, 768},
        // Palette 1 gone, picture cut after 1000 pixels (1032 + 8 header bytes).
        DamageCase{"truncated_in_picture", [](std::vector<uint8_t>& f) { f.resize(kFirstPacket + 8 + 1000); },
                   0, [](int x, int y) { return whole(x, y) < 1000 ? whole(x, y) : -1; }, 3, 0},
        DamageCase{"truncated_in_tag", [](std::vector<uint8_t>& f) { f.resize(kFirstPacket + 3); }, 3, none, 3, 0},
        DamageCase{"truncated_in_directory", [](std::vector<uint8_t>& f) { f.resize(10); }, 3, none, 3, 0},
        DamageCase{"directory_past_the_end",
                   [](std::vector<uint8_t>& f) {
                       // Close to the top of 32 bits: adding 16 would wrap to 0, so a bounds check
                       // on such a sum could pass wrongly.
                       setEntryOf(f, 0, 0xFFFFFFF0u);
                       // The other kind of bad entry, only just behind the end.
                       setEntryOf(f, 1, static_cast<uint32_t>(f.size()) + 5);
                   },
                   3, none, 3, 0},
        DamageCase{"directory_into_the_header", [](std::vector<uint8_t>& f) { setEntryOf(f, 1, 0); }, 0, whole,
                   3, 0},
        DamageCase{"palette_cut_short", [](std::vector<uint8_t>& f) { f.resize(entryOf(f, 1) + 4 + 100); }, 0,
                   whole, 0, 100},
        // Height 250 declared for 200 rows of data: the layer ends first.
        DamageCase{"height_beyond_the_layer", [](std::vector<uint8_t>& f) { setSize(f, 320, 250); }, 0, whole, 0,
                   768},
        // Width 400: every row takes 400 bytes, of which columns 0..319 land;
        // the file ends after 160 rows.
        DamageCase{"width_beyond_the_layer",
                   [](std::vector<uint8_t>& f) {
                       setSize(f, 400, 200);
                       // Cuts the palette packet off. 400 by 200 asks for 80000 pixels and the
                       // picture holds 64000, so the reader would otherwise go on into the
                       // palette's bytes and draw them from row 160 on.
                       f.resize(entryOf(f, 1));
                   },
                   0, [](int x, int y) { return y < 160 ? y * 400 + x : -1; }, 3, 0},
        DamageCase{"width_smaller_than_the_data", [](std::vector<uint8_t>& f) { setSize(f, 160, 200); }, 0,
                   [](int x, int y) { return x < 160 ? y * 160 + x : -1; }, 0, 768},
        // 256 rows declared, 150 stored, and the file ends.
        DamageCase{"height_beyond_the_data",
                   [](std::vector<uint8_t>& f) {
                       // 256 has a low byte of 0 and a high byte of 1, so a reader that took only
                       // the low byte would see no rows.
                       setSize(f, 320, 256);
                       // Keeps 48000 pixels, exactly 150 rows, and drops the rest together with
                       // the palette.
                       f.resize(kFirstPacket + 8 + 320 * 150);
                   },
                   0, [](int x, int y) { return y < 150 ? whole(x, y) : -1; }, 3, 0},
        // An escape without its count and value at the very end.
        DamageCase{"escape_cut_off",
                   [](std::vector<uint8_t>& f) {
                       f.resize(kFirstPacket + 8 + 10);
                       // The marker follows ten good pixels. Those must land, while the incomplete
                       // escape must write nothing.
                       f.push_back(255);
                   },
                   0, [](int x, int y) { return whole(x, y) < 10 ? whole(x, y) : -1; }, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Datafile, PictureOutsideTheLayerIsCutAtItsEdges) {
    const std::string path = write({imagePacket(320, 200, plainPicture())}, "");
    ASSERT_EQ(openDatafile(path, ""), 0);
    // Only 20 columns and 10 rows fit from here on, so the layer's last corner shows source column
    // 19 of row 9.
    ASSERT_EQ(unpackImageToLayer(0, 1, 300, 190), 0);
    const std::vector<uint8_t> p = plainPicture();
    EXPECT_EQ(pixel(1, 300, 190), p[0]);
    EXPECT_EQ(pixel(1, 319, 199), p[9 * 320 + 19]);
    EXPECT_EQ(pixel(1, 299, 190), 0);
    EXPECT_EQ(pixel(1, 0, 191), 0);  // no wrap into the next row
    // Negative places cut off the first columns and rows: layer pixel (0, 0) shows source column
    // 10 of row 5, and the picture's last pixel lands at (319 - 10, 199 - 5) = (309, 194).
    ASSERT_EQ(unpackImageToLayer(0, 2, -10, -5), 0);
    EXPECT_EQ(pixel(2, 0, 0), p[5 * 320 + 10]);
    EXPECT_EQ(pixel(2, 309, 194), p[199 * 320 + 319]);
    EXPECT_EQ(pixel(2, 310, 0), 0);
}

}  // namespace
}  // namespace kit::test
