/*
 * Turns a retrace's command into one 32-bit word and back, and makes tank commands from held keys
 * or from two other commands. pack and unpack each spell out the bit positions, so a field moved
 * in one must move in the other. Steering yields a single direction by fixed precedence, while the
 * fire flags are independent.
 */
#include "game/battle/match_commands.h"

#include "kit/kit.h"

namespace game {

uint32_t MatchCommand::pack() const {
    uint32_t bits = 0;
    for (int p = 0; p < 2; ++p) {
        const TankCommand& t = tanks[p];
        const uint32_t tank = static_cast<uint32_t>(t.steer) | (t.fireNuke ? 8u : 0u) |
                              (t.fireMegaNuke ? 16u : 0u);
        // Tank 0 fills bits 0 to 4, tank 1 bits 5 to 9: Right with a nuke is 4 | 8 = 12, which for
        // tank 1 becomes 384.
        bits |= tank << (5 * p);
    }
    bits |= (abandon ? 1u : 0u) << 10;
    bits |= (pause ? 1u : 0u) << 11;
    bits |= (screenshot ? 1u : 0u) << 12;
    bits |= (shifted ? 1u : 0u) << 13;
    bits |= static_cast<uint32_t>(anyKey & 0x7F) << 14;
    bits |= (keepReplay ? 1u : 0u) << 21;
    bits |= (padMissing ? 1u : 0u) << 22;
    bits |= (sidePadMissing[0] ? 1u : 0u) << 23;
    bits |= (sidePadMissing[1] ? 1u : 0u) << 24;
    return bits;
}

MatchCommand MatchCommand::unpack(uint32_t bits) {
    MatchCommand c;
    for (int p = 0; p < 2; ++p) {
        const uint32_t tank = (bits >> (5 * p)) & 31u;
        const uint32_t steer = tank & 7u;
        // Three bits can also hold 5 to 7, which name no Steer; those become None.
        c.tanks[p].steer = steer <= 4 ? static_cast<Steer>(steer) : Steer::None;
        c.tanks[p].fireNuke = (tank & 8u) != 0;
        c.tanks[p].fireMegaNuke = (tank & 16u) != 0;
    }
    c.abandon = (bits >> 10) & 1u;
    c.pause = (bits >> 11) & 1u;
    c.screenshot = (bits >> 12) & 1u;
    c.shifted = (bits >> 13) & 1u;
    c.anyKey = static_cast<uint8_t>((bits >> 14) & 0x7Fu);
    c.keepReplay = (bits >> 21) & 1u;
    c.padMissing = (bits >> 22) & 1u;
    c.sidePadMissing[0] = (bits >> 23) & 1u;
    c.sidePadMissing[1] = (bits >> 24) & 1u;
    return c;
}

TankCommand tankCommandFromKeys(const PlayerKeys& keys) {
    TankCommand c;
    if (kit::keyDown(keys[CtlUp])) c.steer = Steer::Up;
    else if (kit::keyDown(keys[CtlLeft])) c.steer = Steer::Left;
    else if (kit::keyDown(keys[CtlDown])) c.steer = Steer::Down;
    else if (kit::keyDown(keys[CtlRight])) c.steer = Steer::Right;
    c.fireNuke = kit::keyDown(keys[CtlNuke]);
    c.fireMegaNuke = kit::keyDown(keys[CtlMegaNuke]);
    return c;
}

TankCommand mergeCommands(const TankCommand& a, const TankCommand& b) {
    // Steering keeps the keyboard's order of precedence over both sets.
    TankCommand c;
    // With Down in one command and Left in the other, Left wins because it comes first here.
    const Steer order[] = {Steer::Up, Steer::Left, Steer::Down, Steer::Right};
    for (Steer s : order)
        if (a.steer == s || b.steer == s) {
            c.steer = s;
            break;
        }
    c.fireNuke = a.fireNuke || b.fireNuke;
    c.fireMegaNuke = a.fireMegaNuke || b.fireMegaNuke;
    return c;
}

}  // namespace game
