// Splitting text files into lines the way both programs read them: a line
// ends at a CR, at an LF, or at a CR LF pair, so files written on any system
// read alike. Memory stays bounded whatever the input: the
// part of a line beyond kMaxLineLength characters is read past, not kept.
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "worlddata/worlddata.h"

namespace worlddata {

namespace {

constexpr int kEnd = -1;
constexpr int kCR = 13;
constexpr int kLF = 10;

// Byte reads are the inner loop of reading a large file; the locking variant
// costs several times as much per byte and nothing else reads this stream.
inline int readByte(std::FILE* file) {
#if defined(__GLIBC__) || defined(__APPLE__)
    return getc_unlocked(file);
#else
    return std::getc(file);
#endif
}

}  // namespace

LineSource::LineSource(std::FILE* file) : file_(file) {}

LineSource::LineSource(std::string_view bytes) : bytes_(bytes) {}

int LineSource::get() {
    if (file_) {
        const int c = readByte(file_);
        return c == EOF ? kEnd : c;
    }
    if (pos_ >= bytes_.size()) return kEnd;
    return static_cast<unsigned char>(bytes_[pos_++]);
}

void LineSource::unget(int c) {
    if (c == kEnd) return;
    if (file_) {
        std::ungetc(c, file_);
    } else {
        --pos_;
    }
}

bool LineSource::atEnd() {
    if (!file_) return pos_ >= bytes_.size();
    const int c = get();
    if (c == kEnd) return true;
    unget(c);
    return false;
}

bool LineSource::failed() const { return file_ && std::ferror(file_) != 0; }

bool LineSource::next(std::string& line) {
    line.clear();
    int c = get();
    if (c == kEnd) return false;
    if (lineNumber_ < INT_MAX) ++lineNumber_;
    if (file_) {
        while (c != kEnd && c != kCR && c != kLF) {
            if (line.size() < static_cast<std::size_t>(kMaxLineLength)) {
                line.push_back(static_cast<char>(c));
            }
            c = get();
        }
    } else {
        // From memory the line is found in one scan instead of byte by byte.
        const std::size_t start = pos_ - 1;
        std::size_t cr = bytes_.find_first_of("\r\n", start);
        if (cr == std::string_view::npos) cr = bytes_.size();
        const std::size_t length = cr - start;
        line.assign(bytes_.substr(start, length < static_cast<std::size_t>(kMaxLineLength)
                                                 ? length
                                                 : static_cast<std::size_t>(kMaxLineLength)));
        pos_ = cr;
        c = get();
    }
    if (c == kCR) {
        const int after = get();
        if (after != kLF) unget(after);
    }
    return true;
}

}  // namespace worlddata
