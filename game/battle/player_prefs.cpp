/*
 * Turns NAME=VALUE text into an ordered list of entries and back. Loading reads the file under a
 * size cap and hands its bytes to the parser, which stores each good line through the same setter
 * callers use, so a name occurs once. Number lookups build on the plain text lookup and check the
 * value only when asked. Saving writes the entries alone, so comments, blank lines and dropped
 * lines do not survive a load and save.
 */
#include "game/battle/player_prefs.h"

#include <charconv>
#include <cstdio>

#include "safefile/safefile.h"
#include "worlddata/worlddata.h"

namespace game {
namespace {

// Far more than any set of choices needs; a bigger file is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

PlayerPrefs PlayerPrefs::parse(std::string_view bytes) {
    PlayerPrefs prefs;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trim(bytes.substr(pos, end - pos));
        // Steps over one line end, CR LF counting as one: in "A=1\r\nB=2" pos goes 3, 4, 5.
        // Without a step the search would find the same end for ever.
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        if (line.empty() || line.front() == '#') continue;
        // The first '=' splits the line, so "A=B=C" gives A the value "B=C".
        const std::size_t eq = line.find('=');
        const std::string_view name = eq == std::string_view::npos ? line : trim(line.substr(0, eq));
        if (eq == std::string_view::npos || !validName(name)) {
            prefs.damaged_ = true;
            continue;
        }
        // A repeated name keeps its first place in the order and takes the last value.
        prefs.set(name, std::string(trim(line.substr(eq + 1))));
    }
    return prefs;
}

PlayerPrefs PlayerPrefs::load(const std::string& path) {
    // Never blocks on a FIFO or reads a device without end.
    std::string bytes;
    safefile::ReadError why = safefile::ReadError::None;
    if (!safefile::readFile(path, kMaxFileBytes, bytes, &why)) {
        PlayerPrefs prefs;
        // A file that can't be opened counts as missing; other failures, such as one over the size
        // cap, count as damaged.
        if (why == safefile::ReadError::CannotOpen)
            prefs.missing_ = true;
        else
            prefs.damaged_ = true;
        return prefs;
    }
    return parse(bytes);
}

std::string PlayerPrefs::text() const {
    std::string out;
    for (const auto& [name, value] : entries_) out += name + "=" + value + "\r\n";
    return out;
}

bool PlayerPrefs::save(const std::string& path, std::string* error) const {
    return worlddata::writeFileReplacing(path, text(), error);
}

std::optional<std::string> PlayerPrefs::get(std::string_view name) const {
    for (const auto& [n, v] : entries_)
        if (n == name) return v;
    return std::nullopt;
}

int PlayerPrefs::getInt(std::string_view name, int fallback, int lo, int hi) const {
    const std::optional<std::string> v = get(name);
    if (!v || v->empty()) return fallback;
    int value = 0;
    const char* first = v->data();
    const char* last = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be the number: "12x" stops short of last, "+5" does not parse, and an
    // overflow sets ec.
    if (ec != std::errc() || ptr != last || value < lo || value > hi) return fallback;
    return value;
}

void PlayerPrefs::set(std::string_view name, std::string value) {
    for (auto& [n, v] : entries_)
        if (n == name) {
            v = std::move(value);
            return;
        }
    entries_.emplace_back(std::string(name), std::move(value));
}

void PlayerPrefs::erase(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == name) {
            // Erasing invalidates the iterator, so the loop must end here; names are unique, so
            // nothing is left to find.
            entries_.erase(it);
            return;
        }
}

}  // namespace game
