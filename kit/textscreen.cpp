// The 80x25 text screen the programs print to before graphics mode. Every
// print also goes to standard output as one line, so that the start-up
// messages can be read in a terminal and checked by the tests.
#include <cstdio>

#include "kit/backend.h"
#include "kit/input_internal.h"
#include "kit/kit_state.h"

namespace kit {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

hw::TextScreen& textState() { return detail::context().text; }

void newLine(hw::TextScreen& t) {
    t.column = 1;
    if (t.row < kRows) {
        ++t.row;
        return;
    }
    // Scroll everything up by one row and blank the last one.
    for (int i = 0; i < kColumns * (kRows - 1); ++i) t.chars[i] = t.chars[i + kColumns];
    for (int i = kColumns * (kRows - 1); i < kColumns * kRows; ++i) t.chars[i] = ' ';
}

}  // namespace

void textClear() {
    auto& t = textState();
    t.chars.fill(' ');
    t.row = 1;
    t.column = 1;
}

void textLocate(int row, int column) {
    auto& t = textState();
    t.row = row < 1 ? 1 : (row > kRows ? kRows : row);
    t.column = column < 1 ? 1 : (column > kColumns ? kColumns : column);
}

void textPrint(std::string_view text) {
    auto& t = textState();
    for (char c : text) {
        if (t.column > kColumns) newLine(t);
        t.chars[(t.row - 1) * kColumns + (t.column - 1)] = static_cast<uint8_t>(c);
        ++t.column;
    }
    newLine(t);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int textReadKey() {
    detail::setTextKeyWait(true);
    detail::pollInput();
    std::optional<int> key = detail::takeTextKey();
    while (!key) {
        hw::waitTick();
        key = detail::takeTextKey();
    }
    detail::setTextKeyWait(false);
    return *key;
}

namespace hw {
const TextScreen& textScreen() { return textState(); }
}  // namespace hw

}  // namespace kit
