/*
 * Checks how LineSource cuts bytes into lines, and that the area functions cope with a huge file
 * that has no line ends. Each table entry runs through allLines twice, once from memory and once
 * through a temporary file, and both results must equal the expected lines. The big-file test
 * writes its own input into a temporary folder and drives seekArea over a FILE.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/worlddata/temp_folder.h"
#include "worlddata/worlddata.h"

namespace {

using worlddata::LineSource;
using worlddata_test::TempFolderTest;

// Drains the source and checks the state it ends in: the failing next() leaves the string empty,
// and lineNumber() equals the number of lines handed out, so the skipped rest of an overlong line
// adds nothing to it.
std::vector<std::string> allLines(LineSource& source) {
    std::vector<std::string> lines;
    std::string line;
    while (source.next(line)) lines.push_back(line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(source.atEnd());
    EXPECT_EQ(source.lineNumber(), static_cast<int>(lines.size()));
    return lines;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The same bytes read from memory and from a file must give the same lines.
std::vector<std::string> linesFromFile(const std::string& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    EXPECT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    // Writing left the position behind the last byte; without the rewind there would be nothing to
    // read.
    std::rewind(file.get());
    LineSource source(file.get());
    auto lines = allLines(source);
    EXPECT_FALSE(source.failed());
    return lines;
}

TEST(LineSource, SplitsAtCarriageReturns) {
    // A line keeps at most 255 characters. The 300-character case continues with 45 'y', so any
    // leftover of the cut line would show up as a line of its own before "B".
    const std::string cut(255, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty input", "", {}},
        {"CR LF lines", "A\r\nB\r\n", {"A", "B"}},
        {"last line without end", "A\r\nB", {"A", "B"}},
        {"bare CR ends a line", "A\rB\r", {"A", "B"}},
        {"empty lines", "\r\n\r\nX\r\n", {"", "", "X"}},
        {"LF only lines", "1\n2\n3\n", {"1", "2", "3"}},
        {"LF then CR LF: an empty line between", "A\n\r\nB", {"A", "", "B"}},
        {"CR LF then LF: an empty line", "A\r\n\nB\r\n", {"A", "", "B"}},
        {"LF CR: two line ends", "A\n\rB", {"A", "", "B"}},
        {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
        {"NUL bytes are characters", std::string("A\0B\r\n\0\r\n", 7),
         {std::string("A\0B", 3), std::string("\0", 1)}},
        {"blanks, commas and quotes kept", "  1, \"x\" \r\n", {"  1, \"x\" "}},
        {"255 characters kept", cut + "\r\nB", {cut, "B"}},
        {"300 characters cut, rest skipped", cut + std::string(45, 'y') + "\r\nB\r\n", {cut, "B"}},
        {"long line without CR", std::string(1000, 'z'), {std::string(255, 'z')}},
    };
    for (const Case& c : cases) {
        LineSource memory(c.bytes);
        EXPECT_EQ(allLines(memory), c.lines) << c.name;
        EXPECT_EQ(linesFromFile(c.bytes), c.lines) << c.name << " (file)";
    }
}

// atEnd() is asked before each read, yet "B" still arrives whole. The failing third next() must
// not raise the line number above 2.
TEST(LineSource, AtEndDoesNotConsume) {
    const std::string bytes = "A\r\nB";
    LineSource source(bytes);
    std::string line;
    EXPECT_FALSE(source.atEnd());
    ASSERT_TRUE(source.next(line));
    EXPECT_FALSE(source.atEnd());
    ASSERT_TRUE(source.next(line));
    EXPECT_EQ(line, "B");
    EXPECT_TRUE(source.atEnd());
    EXPECT_FALSE(source.next(line));
    EXPECT_EQ(source.lineNumber(), 2);
}

using BigFileTest = TempFolderTest;

// A 1 GB file of NUL bytes without a single CR (sparse, so it costs no disk):
// the first line is cut, the area count looks at its start only, and a full
// pass over it keeps one line of memory.
TEST_F(BigFileTest, OneGigabyteWithoutLineEnds) {
    const std::string big = path("BIG.WLD");
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "7", 1, 0), 1);
    // Extending the file past the one written byte makes the rest read as NUL, so the content is
    // "7" followed by NULs up to 2^30 bytes.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);

    EXPECT_EQ(worlddata::readAreaCount(big), 7);
    std::string first;
    ASSERT_TRUE(worlddata::readFirstLine(big, first));
    EXPECT_EQ(first.size(), 255u);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(big.c_str(), "rb"));
    ASSERT_TRUE(file);
    LineSource source(file.get());
    // All the bytes form one line that is no header, so the search runs to the end having counted
    // one line. failed() then tells a plain end of file from a read error.
    EXPECT_FALSE(worlddata::seekArea(source, 1));
    EXPECT_EQ(source.lineNumber(), 1);
    EXPECT_FALSE(source.failed());
}

}  // namespace
