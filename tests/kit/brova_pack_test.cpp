// The brova-pack program: PNG pictures and palettes in, a datafile the kit
// reads back out.
#include <sys/wait.h>

#include "kit_fixture.h"
#include "tools/brova-pack/png_io.h"

namespace kit::test {
namespace {

// Writes small inputs into a temporary folder, runs the packer on them through the shell and opens
// its output with the kit's own reader. The fixture keeps the exit status and the messages apart,
// so the tests can check both. A second fixture on top of it runs the inputs the packer must
// refuse. The datafile is closed before the base fixture's teardown, even when an assertion ended
// the test early.
class BrovaPack : public KitTest {
protected:
    void TearDown() override {
        closeDatafile();
        KitTest::TearDown();
    }
    // Runs the packer; returns its exit status, with its messages in `messages`.
    int pack(const std::string& arguments) {
        const std::string log = dir_.file("pack.log");
        // The arguments go to the shell as they are, so file names in them need quoted(). Error
        // output joins the log, since the refusal tests look for their message there.
        const std::string command =
            std::string("'") + BROVA_BIN_DIR + "/brova-pack' " + arguments + " > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::vector<uint8_t> text = readBytes(log);
        messages.assign(text.begin(), text.end());
        // A packer ended by a signal gives -1, which no exit status (0 to 255) can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string quoted(const std::string& name) { return "'" + dir_.file(name) + "'"; }

    TempDir dir_;
    std::string messages;
};

std::vector<uint8_t> picture(int width, int height) {
    std::vector<uint8_t> p(static_cast<std::size_t>(width * height));
    // Mostly runs of three equal pixels, shifted by one for each 320 pixels: pixel 319 is 106 + 0,
    // pixel 320 is 106 + 1 = 107.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i / 3 + i / 320) % 256);
    return p;
}

pngio::Palette8bit colours() {
    pngio::Palette8bit p{};
    // Spreads over the full 8 bits, so that the cut to 6 bits is visible: byte 100 is 500 % 256 =
    // 244 and reads back as 244 >> 2 = 61.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 5 % 256);
    return p;
}

TEST_F(BrovaPack, PicturesAndPalettesReadBackIdentically) {
    const std::vector<uint8_t> full = picture(320, 200);
    const std::vector<uint8_t> small = picture(20, 10);
    ASSERT_TRUE(pngio::writeIndexedPng(dir_.file("full.png"), 320, 200, full, colours()));
    ASSERT_TRUE(pngio::writeIndexedPng(dir_.file("small.png"), 20, 10, small, colours()));
    std::vector<uint8_t> pal(768);
    for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(63 - i % 64);
    writeBytes(dir_.file("six.pal"), pal);
    // Covers what the text form must accept: a comment line, an empty line, leading blanks, a
    // comment after the values, a carriage return, and entries out of order.
    const std::string text =
        "# index red green blue\n"
        "0 1 2 3\n"
        "\n"
        "  255 63 62 61   # the last entry\r\n"
        "7 0 0 63\n";
    writeBytes(dir_.file("few.txt"), std::vector<uint8_t>(text.begin(), text.end()));

    // Packets are numbered in the order of the arguments: 0 the full picture, 1 its colours, 2
    // six.pal, 3 few.txt, 4 the small picture. The shell joins each kind and its quoted name into
    // one argument.
    ASSERT_EQ(pack("--password Pyxie " + quoted("OUT.DAT") + " image:" + quoted("full.png") +
                   " palette:" + quoted("full.png") + " palette:" + quoted("six.pal") + " palette:" +
                   quoted("few.txt") + " image:" + quoted("small.png")),
              0)
        << messages;

    ASSERT_EQ(openDatafile(dir_.file("OUT.DAT"), "PYXIE"), 0);
    ASSERT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(layerPixels(1), layerPixels(1) + kLayerBytes), full);

    Palette p{};
    ASSERT_EQ(unpackPalette(1, p), 0);
    // A PNG has 8 bits per component and the kit's palette 6, so the two lowest bits are dropped.
    for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], colours()[i] >> 2) << i;
    ASSERT_EQ(unpackPalette(2, p), 0);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), pal);
    ASSERT_EQ(unpackPalette(3, p), 0);
    Palette few{};
    // Entry n takes bytes 3n to 3n + 2: entry 255 starts at 765, and the blue of entry 7 is byte
    // 23. Entries the text leaves out must read as 0.
    few[0] = 1, few[1] = 2, few[2] = 3;
    few[765] = 63, few[766] = 62, few[767] = 61;
    few[23] = 63;
    EXPECT_EQ(p, few);

    ASSERT_EQ(unpackImageToLayer(4, 2, 100, 50), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(pixel(2, 100 + x, 50 + y), small[static_cast<std::size_t>(y * 20 + x)]);
    // The last packet is number 4, so 5 is the first unknown one.
    EXPECT_EQ(unpackPalette(5, p), 2);
}

TEST_F(BrovaPack, DefaultPasswordIsEmpty) {
    ASSERT_TRUE(pngio::writeIndexedPng(dir_.file("a.png"), 4, 4, picture(4, 4), colours()));
    ASSERT_EQ(pack(quoted("A.DAT") + " image:" + quoted("a.png")), 0) << messages;
    ASSERT_EQ(openDatafile(dir_.file("A.DAT"), ""), 0);
    EXPECT_EQ(unpackImageToLayer(0, 1, 0, 0), 0);
}

// One refused command line; the message need only occur somewhere in the packer's output.
struct BadInput {
    const char* name;
    const char* packet;  // with {} for the temp dir
    const char* message;
};

// GoogleTest finds this by the type's namespace and prints the case name with a failure, where it
// would otherwise dump the struct's raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BrovaPackRefuses : public BrovaPack, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BrovaPackRefuses, WithAMessage) {
    // Every case gets all the bad inputs, and its packet text picks the one it needs.
    std::vector<uint8_t> rgb(3 * 4 * 4, 100);
    ASSERT_TRUE(pngio::writeRgbPng(dir_.file("rgb.png"), 4, 4, rgb));
    ASSERT_TRUE(pngio::writeIndexedPng(dir_.file("big.png"), 321, 2, picture(321, 2), colours()));
    writeBytes(dir_.file("short.pal"), std::vector<uint8_t>(700, 1));
    const std::string badText = "0 1 2 3\n3 64 0 0\n";
    writeBytes(dir_.file("bad.txt"), std::vector<uint8_t>(badText.begin(), badText.end()));

    std::string packet = GetParam().packet;
    if (const auto at = packet.find("{}"); at != std::string::npos) packet.replace(at, 2, dir_.path().string() + "/");
    EXPECT_EQ(pack(quoted("X.DAT") + " " + packet), 1);
    EXPECT_NE(messages.find(GetParam().message), std::string::npos) << messages;
    // A refused packet must not leave a half-made datafile behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("X.DAT")));
}

// Each input breaks one rule: big.png is 321 pixels wide where a layer has 320, short.pal has 700
// bytes, and bad.txt has a 64 in its second line, which the message must name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrovaPackRefuses,
    ::testing::Values(BadInput{"rgb_png", "image:{}rgb.png", "palette-indexed"},
                      BadInput{"too_large", "image:{}big.png", "larger than a layer"},
                      BadInput{"missing_file", "image:{}none.png", "cannot open"},
                      BadInput{"short_pal", "palette:{}short.pal", "768 bytes"},
                      BadInput{"value_above_63", "palette:{}bad.txt", "bad.txt:2"},
                      BadInput{"unknown_kind", "sound:{}a.wav", "unknown packet"},
                      BadInput{"no_packets", "", "usage"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kit::test
