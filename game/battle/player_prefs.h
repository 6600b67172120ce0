// The player's own choices that BROVA.CNF does not hold: controls, who
// drives each tank, volumes. Kept in BROVA.KEY beside BROVA.CNF as text, one
// "NAME=VALUE" line each, so it can be read and edited by hand. A missing or
// damaged file is never a reason not to start: every value has a default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

constexpr const char* kPrefsFile = "BROVA.KEY";
// The output levels of the music and the sound effects, 0..100.
constexpr const char* kMusicVolumeKey = "MUSIC_VOLUME";
constexpr const char* kEffectsVolumeKey = "EFFECTS_VOLUME";

class PlayerPrefs {
public:
    // Parses the file's bytes. Blank lines and lines starting with '#' are
    // skipped; CR LF, LF and CR line ends are all accepted. A line that is
    // not NAME=VALUE marks the set as damaged (and is dropped).
    static PlayerPrefs parse(std::string_view bytes);
    // Reads the file; missing() or damaged() tell what was found.
    static PlayerPrefs load(const std::string& path);
    // The text written back: every entry in order, CR LF line ends.
    std::string text() const;
    // Replaces the file whole (temp file and rename); false on failure.
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::optional<std::string> get(std::string_view name) const;
    // The value as a whole number within [lo, hi]; the fallback when it is
    // missing, not a number or out of range.
    int getInt(std::string_view name, int fallback, int lo, int hi) const;
    void set(std::string_view name, std::string value);
    void setInt(std::string_view name, int value) { set(name, std::to_string(value)); }
    void erase(std::string_view name);

    bool missing() const { return missing_; }
    bool damaged() const { return damaged_; }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    bool missing_ = false;
    bool damaged_ = false;
};

}  // namespace game
