#include "game/battle/match_state.h"

#include <xxhash.h>
#if defined(BROVA_XXH3_DISPATCH)
// The library's entry points that pick the widest vector unit the processor
// has (the same values as the plain ones, several times faster over a layer).
#include <xxh_x86dispatch.h>
#endif

#include <array>
#include <cstring>
#include <string>
#include <type_traits>

#include "game/battle/battle_internal.h"

namespace game {
namespace {

// Hashes the hashed fields value by value: padding bytes never reach the
// hash. Every value goes in little-endian, whatever the processor.
class StateHash {
public:
    explicit StateHash(const uint8_t* playfield) : playfield_(playfield) { XXH3_64bits_reset(state_); }
    ~StateHash() { XXH3_freeState(state_); }
    StateHash(const StateHash&) = delete;
    StateHash& operator=(const StateHash&) = delete;

    template <unsigned U, class T>
    void operator()(Uses<U>, const T& field) {
        if constexpr ((U & kHashed) != 0) add(field);
    }
    uint32_t digest() {
        flush();
        return static_cast<uint32_t>(XXH3_64bits_digest(state_));
    }

private:
    // Small values gather in a buffer: the hash of the stream is the same
    // however it is cut, and one update per value would cost more than the
    // hashing.
    void bytes(const void* data, std::size_t size) {
        if (size >= pending_.size()) {
            flush();
            XXH3_64bits_update(state_, data, size);
            return;
        }
        if (size > pending_.size() - used_) flush();
        std::memcpy(pending_.data() + used_, data, size);
        used_ += size;
    }
    void flush() {
        XXH3_64bits_update(state_, pending_.data(), used_);
        used_ = 0;
    }
    template <class T>
    void add(const T& value) {
        if constexpr (std::is_arithmetic_v<T>) {
            // Floats by their bits, integers by their value.
            using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                            std::conditional_t<sizeof(T) == 2, uint16_t,
                                                               std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
            Bits bits;
            std::memcpy(&bits, &value, sizeof bits);
            std::array<unsigned char, sizeof bits> form;
            for (std::size_t i = 0; i < sizeof bits; ++i) form[i] = static_cast<unsigned char>(bits >> (8 * i));
            bytes(form.data(), form.size());
        } else if constexpr (std::is_same_v<T, std::string>) {
            add(static_cast<uint32_t>(value.size()));
            bytes(value.data(), value.size());
        } else if constexpr (std::is_same_v<T, Mt19937>) {
            // Each state word and the position as 64-bit little-endian words:
            // the form these checksums have always had.
            std::array<unsigned char, (Mt19937::kStateWords + 1) * 8> form{};
            auto put = [&form](std::size_t at, uint32_t v) {
                for (int i = 0; i < 4; ++i) form[at * 8 + i] = static_cast<unsigned char>(v >> (8 * i));
            };
            for (std::size_t i = 0; i < Mt19937::kStateWords; ++i) put(i, value.words()[i]);
            put(Mt19937::kStateWords, value.position());
            bytes(form.data(), form.size());
        } else if constexpr (std::is_same_v<T, TankRecord>) {
            visitTankFields(*this, value);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            // The playfield: the kit's layer itself for the game in play.
            if (playfield_)
                bytes(playfield_, kit::kLayerBytes);
            else if (value.size() == kit::kLayerBytes)
                bytes(value.data(), value.size());
        } else if constexpr (IsByteArray<T>::value) {
            bytes(value.data(), value.size());
        } else if constexpr (std::is_same_v<T, std::array<int16_t, worlddata::kMaxObjects>>) {
            for (int16_t element : value) add(element);
        } else {
            static_assert(sizeof(T) == 0, "a field the checksum has no form for");
        }
    }

    XXH3_state_t* state_ = XXH3_createState();
    const uint8_t* playfield_;
    std::array<unsigned char, 4096> pending_;
    std::size_t used_ = 0;
};

// Copies the fields with some of the given uses from one state to another.
struct CopyFields {
    unsigned uses;
    template <unsigned U, class T>
    void operator()(Uses<U>, T& to, const T& from) const {
        if ((U & uses) != 0) to = from;
    }
};

void captureRecords(const Game& game, MatchState& s) {
    static_cast<MatchRecords&>(s) = game;
    s.tick = matchTick(game);
    s.drawing.transparentPut = kit::transparentPut();
    s.drawing.hardwarePalette = kit::hardwarePalette();
    s.drawing.font = kit::currentFont();
    s.drawing.clip = kit::clipRect();
}

}  // namespace

void captureState(const Game& game, MatchState& s) {
    captureRecords(game, s);
    for (auto [layer, bytes] : {std::pair{kScreenLayer, &s.screen}, std::pair{kPlayfieldLayer, &s.playfield}}) {
        const uint8_t* pixels = kit::layerPixels(layer);
        if (pixels)
            bytes->assign(pixels, pixels + kit::kLayerBytes);
        else
            bytes->clear();
    }
}

void restoreState(Game& game, const MatchState& s) {
    static_cast<MatchRecords&>(game) = s;
    if (s.drawing.transparentPut)
        kit::setTransparentPut();
    else
        kit::setSolidPut();
    kit::setPalette(s.drawing.hardwarePalette);
    kit::setCurrentFont(s.drawing.font);
    kit::setClipRect(s.drawing.clip);
    for (auto [layer, bytes] : {std::pair{kScreenLayer, &s.screen}, std::pair{kPlayfieldLayer, &s.playfield}}) {
        uint8_t* pixels = kit::layerPixels(layer);
        if (pixels && bytes->size() == kit::kLayerBytes) std::memcpy(pixels, bytes->data(), kit::kLayerBytes);
    }
}

void copyFields(MatchState& to, const MatchState& from, unsigned uses) {
    CopyFields copy{uses};
    visitFields(copy, to, from);
}

uint32_t stateChecksum(const MatchState& state) {
    StateHash h(nullptr);
    visitFields(h, state);
    return h.digest();
}

uint32_t stateChecksum(const Game& game) {
    // The records only: the playfield is hashed where it lies. Made from a
    // copy of the game's records, so that no generator is seeded only to be
    // overwritten.
    MatchState records{static_cast<const MatchRecords&>(game)};
    captureRecords(game, records);
    StateHash h(kit::layerPixels(kPlayfieldLayer));
    visitFields(h, records);
    return h.digest();
}

}  // namespace game
