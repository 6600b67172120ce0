// The settings a match is played with: chosen in the menus (or read from
// BROVA.CNF), decided by the host's machine for both sides of a network
// match and sent in its start message, and kept in a replay's header. The
// fields are listed once, part by part, in visitSettingsPart; the start
// message and the replay each write the parts they carry in an order of
// their own, through the same byte writer and reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "game/battle/bytes.h"

namespace game {

struct MatchSettings {
    int16_t roundsToPlay = 10;
    int16_t skillLevel = 1;
    int16_t timeLimitOn = 0;
    int16_t detailMode = 0;
    int16_t slowdownLoops = 0;
    bool soundEffectsOn = false;
    bool musicOn = false;
    std::string worldName = "BROVA";
    // Known once a match starts: the world file's CRC-32 (so a joiner or a
    // replay knows it plays the same one), its area count, the seed of the
    // generators and the time of day the match clock starts from.
    uint32_t worldCrc = 0;
    int16_t areaCount = 0;
    uint32_t seed = 0;
    double startClock = 0.0;
};

enum class SettingsPart : uint8_t {
    World,  // the world's name and CRC-32
    Rules,  // what reaches the battle: rounds, skill, time limit, detail
    Local,  // what each machine keeps its own: the slow-down, effects, music
    Areas,  // the world's area count
    Seed,
    Clock,
};

// What the host sends: the world, the rules, the seed and the clock.
constexpr std::array<SettingsPart, 4> kStartMessageParts = {SettingsPart::World, SettingsPart::Rules,
                                                            SettingsPart::Seed, SettingsPart::Clock};
// What a replay's header holds (the generators are in its start state).
constexpr std::array<SettingsPart, 5> kReplayHeaderParts = {SettingsPart::Rules, SettingsPart::Local,
                                                            SettingsPart::World, SettingsPart::Areas,
                                                            SettingsPart::Clock};
// What a joiner plays with from the host's choice.
constexpr std::array<SettingsPart, 2> kAgreedParts = {SettingsPart::World, SettingsPart::Rules};

// One part's fields, of every settings given side by side.
template <class V, class... S>
void visitSettingsPart(SettingsPart part, V&& v, S&... s) {
    switch (part) {
        case SettingsPart::World:
            v(s.worldName...);
            v(s.worldCrc...);
            break;
        case SettingsPart::Rules:
            v(s.roundsToPlay...);
            v(s.skillLevel...);
            v(s.timeLimitOn...);
            v(s.detailMode...);
            break;
        case SettingsPart::Local:
            v(s.slowdownLoops...);
            v(s.soundEffectsOn...);
            v(s.musicOn...);
            break;
        case SettingsPart::Areas: v(s.areaCount...); break;
        case SettingsPart::Seed: v(s.seed...); break;
        case SettingsPart::Clock: v(s.startClock...); break;
    }
}

// Copies the parts given.
inline void copySettings(MatchSettings& to, const MatchSettings& from, std::span<const SettingsPart> parts) {
    for (SettingsPart part : parts)
        visitSettingsPart(part, [](auto& t, const auto& f) { t = f; }, to, from);
}

inline void writeSettings(ByteWriter& w, const MatchSettings& m, std::span<const SettingsPart> parts) {
    auto put = [&w](const auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>) w.text(field);
        else if constexpr (std::is_same_v<T, bool>) w.flag(field);
        else if constexpr (std::is_same_v<T, int16_t>) w.i16(field);
        else if constexpr (std::is_same_v<T, double>) w.f64(field);
        else w.whole(field);
    };
    for (SettingsPart part : parts) visitSettingsPart(part, put, m);
}

// False when the bytes end first, a flag is neither 0 nor 1 or a text is
// longer than `maxText`.
inline bool readSettings(ByteReader& r, MatchSettings& m, std::span<const SettingsPart> parts,
                         std::size_t maxText = 4096) {
    bool ok = true;
    auto get = [&](auto& field) {
        using T = std::decay_t<decltype(field)>;
        if (!ok) return;
        if constexpr (std::is_same_v<T, std::string>) ok = r.text(field, maxText);
        else if constexpr (std::is_same_v<T, bool>) ok = r.flag(field);
        else if constexpr (std::is_same_v<T, int16_t>) ok = r.i16(field);
        else if constexpr (std::is_same_v<T, double>) ok = r.f64(field);
        else ok = r.whole(field);
    };
    for (SettingsPart part : parts) visitSettingsPart(part, get, m);
    return ok;
}

}  // namespace game
