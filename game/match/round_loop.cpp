// One round of battle: the set-up, the frame loop paced by the retrace, the
// time limit, pause and screenshots, and the two destruction sequences.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "game/battle/battle.h"
#include "game/battle/battle_internal.h"
#include "game/input/controls.h"
#include "game/match/match.h"
#include "game/screens/music.h"
#include "game/screens/screens.h"
#include "kit/crc32.h"
#include "kit/platform/command_line/command_line.h"

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = assets::kEffectsRate;

// How long the name of a screenshot just saved stays on the screen.
constexpr int kScreenshotNoticeRetraces = 70;

struct Ammunition {
    int16_t nukes;
    int16_t megaNukes;
};

// By skill: beginner, intermediate, advanced.
constexpr std::array<Ammunition, 3> kAmmunition = {{{5000, 100}, {2750, 75}, {1500, 50}}};

uint8_t errorColour() { return kit::nearestColour(63, 0, 0); }

void showError(const std::string& text) {
    kit::printText(kScreenLayer, text, 1, 1, errorColour());
}

void startBattleMusic(Game& game) {
    // "BULLET.MID" in about one round of four: 0 .. 0.5 rounds to 0.
    const float pick = static_cast<float>(rnd(game.battleRandom)) * 2.0f;
    const std::string name = roundToInt16(pick) == 0 ? "BULLET.MID" : "DISARM1.MID";

    std::vector<uint8_t> buffer = midiBufferFor(midiFileSize(name));
    loadMidiFile(game.music, name, buffer);
    if (game.music.midiStatus > 0) showError(midiStatusText(game.music));
    // Played even after a failed load: the driver then finds no tune.
    playMidi(game.music, std::move(buffer));
}

const kit::SpriteBuffer& explosion(const Game& game, int n) {
    return game.sprites[SprExplosion1 + n - 1];
}

// Free when missing or empty (an empty file is taken over); anything else,
// including a name that cannot be examined, is taken.
bool screenshotNameFree(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || status.type() != fs::file_type::regular) return false;
    const auto size = fs::file_size(path, ec);
    return !ec && size == 0;
}

}  // namespace

std::string screenshotName(int number) { return "SHOT" + std::to_string(number) + ".BMP"; }

void slowdownDelay(int16_t slowdownLoops) {
    if (slowdownLoops <= 150) return;
    const int16_t inner = roundToInt16(static_cast<float>(slowdownLoops) / 8.0f);
    // volatile keeps the busy loop from being optimised away.
    volatile int32_t passes = 0;
    for (int outer = 0; outer < slowdownLoops; ++outer)
        for (int i = 0; i < inner; ++i) passes = passes + 1;
}

void startRound(Game& game, RoundState& round) {
    drawHudStatic(game);
    kit::setSolidPut();

    int16_t skill = game.settings.skillLevel;
    if (skill < 1 || skill > 3) skill = 1;
    const Ammunition& ammunition = kAmmunition[skill - 1];
    for (TankRecord& tank : game.tanks) {
        tank.shot.active = false;
        tank.shot.x = kParkX;
        tank.shot.y = kParkY;
        tank.damage = 0;
        tank.treadFrame = 1;
        tank.engineRunning = true;
        tank.nukes = ammunition.nukes;
        tank.megaNukes = ammunition.megaNukes;
        // weapon, the stall and its text carry over from the last round
    }
    game.pausedSeconds = 0;
    round.screenshotCounter = 0;

    if (game.settings.musicOn)
        startBattleMusic(game);
    else if (game.input.rollback)
        static_cast<void>(rnd(game.battleRandom));  // the tune's choice, drawn the same with music or without

    drawHudFrame(game);
    kit::copyLayer(kPlayfieldLayer, kScreenLayer);
    game.roundStartTime = matchTime(game);
}

FrameOutput playFrame(Game& game, FramePhase phase, MatchCommand* command) {
    const TickCommands in = frameCommands(game, phase);
    const FrameOutput out = advanceFrame(game, phase, in);
    frameDone(game, out);
    if (command) *command = in.command;
    return out;
}

namespace {

// --frame-log: the tick and the CRC-32 of the picture and the palette.
void logFrame(Game& game, uint32_t tick) {
    if (game.options.frameLog.empty()) return;
    const uint8_t* screen = kit::layerPixels(kScreenLayer);
    if (!screen) return;  // not drawn (a replay checked, a viewer catching up)
    uint32_t crc = kit::crc32(0, screen, kit::kLayerBytes);
    crc = kit::crc32(crc, kit::hardwarePalette().data(), kit::hardwarePalette().size());
    if (game.frameUncertain)
        game.framesOnTrust.emplace_back(tick, crc);
    else
        writeFrameLog(game, tick, crc);
}

}  // namespace

void writeFrameLog(Game& game, uint32_t tick, uint32_t crc) {
    if (game.options.frameLog.empty()) return;
    if (!game.frameLog) {
        auto out = std::make_shared<std::ofstream>(game.options.frameLog, std::ios::trunc);
        if (!*out) {
            commandline::error("cannot write " + game.options.frameLog);
            game.options.frameLog.clear();
            return;
        }
        game.frameLog = out;
    }
    char line[32];
    std::snprintf(line, sizeof line, "%u %08x\n", tick, crc);
    *game.frameLog << line << std::flush;
}

void showFrame(Game& game, const std::function<void()>& retrace) {
    // Checking a replay changes nothing by waiting: the delay only slows a
    // fast machine's play down for the eye.
    if (!game.options.verify) slowdownDelay(game.settings.slowdownLoops);
    const uint32_t tick = matchTick(game);
    if (retrace) retrace();
    else kit::waitRetrace(1);
    kit::copyLayer(kPlayfieldLayer, kScreenLayer);
    logFrame(game, tick);
}

std::optional<RoundResult> endOfRound(Game& game, FrameStop stop) {
    switch (stop) {
        case FrameStop::TimeUp:
            kit::playSound(5, 1, kRate, 0);  // "timesup.wav", whatever the effects setting
            waitBetweenFrames(game, 60);
            return RoundResult::Nobody;
        case FrameStop::Collision:
            explodeOnCollision(game);
            return RoundResult::Nobody;
        case FrameStop::TankDestroyed:
            return tankDestroyed(game);
        case FrameStop::MatchKeys:
        case FrameStop::None:
            break;
    }
    return std::nullopt;
}

std::optional<RoundResult> tankDestroyed(Game& game) {
    // Player 1's destruction is looked at first, even when both went above
    // 100 in this frame.
    if (game.tanks[0].damage > 100) {
        explodeTank(game, 0);
        return RoundResult::Player2Wins;
    }
    if (game.tanks[1].damage > 100) {
        explodeTank(game, 1);
        return RoundResult::Player1Wins;
    }
    return std::nullopt;
}

std::optional<RoundResult> matchKeys(Game& game, RoundState& round, const MatchCommand& command) {
    if (command.abandon) return RoundResult::Abandoned;
    if (command.padMissing) waitForUnpluggedPad(game);
    if (command.pause) pauseRound(game, round);
    if (command.screenshot) saveScreenshot(game, round);
    return std::nullopt;
}

std::optional<RoundResult> runFrame(Game& game, RoundState& round) {
    // The battle of this tick and its picture, then the head of the next
    // tick: a tank destroyed, then the match's keys.
    const FrameOutput battle = playFrame(game, FramePhase::Battle);
    if (battle.stop != FrameStop::None) return endOfRound(game, battle.stop);
    showFrame(game);
    MatchCommand command;
    const FrameOutput head = playFrame(game, FramePhase::Head, &command);
    if (head.stop == FrameStop::MatchKeys) return matchKeys(game, round, command);
    return endOfRound(game, head.stop);
}

RoundResult runRound(Game& game) {
    RoundState round;
    startRound(game, round);
    if (game.input.rollback) return game.input.rollback->playRound(game, round);
    for (;;) {
        if (std::optional<RoundResult> result = runFrame(game, round)) return *result;
    }
}

void pauseRound(Game& game, RoundState& round) {
    const float t0 = matchTime(game);
    kit::showNotice("PAUSED");
    // A picture taken in the pause shows its name, then PAUSED again.
    uint64_t pausedNoticeAgainAt = 0;
    auto wait = [&](int retraces) {
        for (int i = 0; i < retraces; ++i) {
            kit::waitRetrace(1);
            if (matchCommand(game).screenshot && !saveScreenshot(game, round).empty())
                pausedNoticeAgainAt = kit::retraceCount() + kScreenshotNoticeRetraces;
            if (pausedNoticeAgainAt != 0 && kit::retraceCount() >= pausedNoticeAgainAt) {
                kit::showNotice("PAUSED");
                pausedNoticeAgainAt = 0;
            }
        }
    };
    wait(10);
    // Ends when a key with a character has been pressed and released. The
    // key that paused counts only once let go: holding P keeps the pause.
    // The screenshot key takes a picture of the paused round and keeps the
    // pause.
    while (matchCommand(game).anyKey != 0) wait(1);
    for (;;) {
        const MatchCommand first = matchCommand(game);
        if (first.anyKey != 0 && first.anyKey != kMatchKeyScreenshot) {
            while (matchCommand(game).anyKey == first.anyKey) wait(1);
            if (kit::keyCharacter(first.anyKey, first.shifted) != 0) break;
        }
        wait(1);
    }
    kit::clearNotice();
    const float t1 = matchTime(game);
    game.pausedSeconds = addSaturated(game.pausedSeconds, roundToInt16(elapsedSince(t0, t1)));
}

void waitBetweenFrames(Game& game, int retraces) {
    CommandSource* source = game.input.active ? game.input.source.get() : nullptr;
    const bool endable = source != nullptr && source->endsWaits();
    if (!game.input.screenshotsBetweenFrames && !endable) {
        kit::waitRetrace(retraces);
        return;
    }
    // Not a command of the match: the picture is all it makes, so a
    // playback that takes none goes the same way.
    RoundState pictures;
    for (int i = 0; i < retraces; ++i) {
        if (endable && source->ending()) return;
        kit::waitRetrace(1);
        if (game.input.screenshotsBetweenFrames && kit::keyHit(kMatchKeyScreenshot))
            saveScreenshot(game, pictures, false);
    }
}

std::string saveScreenshot(Game& game, RoundState& round, bool waitOnError) {
    // The first free name after the last one this round used; an existing
    // empty file counts as free and is written over. A name another game in
    // the same folder takes while this one writes is passed over like a file
    // that was there.
    bool warned = false;
    while (round.screenshotCounter < kScreenshotLastNumber) {
        ++round.screenshotCounter;
        if (round.screenshotCounter > kScreenshotWarnAbove && !warned) {
            showError("Error Saving Screen Shot");
            if (waitOnError) kit::waitRetrace(100);
            warned = true;
        }
        const std::string name = screenshotName(round.screenshotCounter);
        const std::string path = kit::resolvePath(name, kit::FileUse::Write);
        if (!screenshotNameFree(path)) continue;
        // Checking a replay writes no files.
        if (game.options.verify) return name;

        // The kit writes beside the name and puts the file in place whole,
        // only where no other file is: a failed save leaves neither a partial
        // picture nor a new empty file behind.
        const int16_t result = kit::saveImageAsNew(kScreenLayer, 0, 0, 319, 199, path, game.paletteBuffer, 1);
        if (result == 3) continue;
        if (result != 0) {
            showError(kit::kitLastErrorText());
            sayWriteFailure(name, path, kit::lastSaveFailure());
            if (waitOnError) kit::waitRetrace(100);
            return "";
        }
        kit::showNotice("SAVED " + name, kScreenshotNoticeRetraces);
        return name;
    }
    // Every number the counter can hold is taken.
    if (!warned) {
        showError("Error Saving Screen Shot");
        if (waitOnError) kit::waitRetrace(100);
    }
    return "";
}

void explodeTank(Game& game, int player) {
    const TankRecord& tank = game.tanks[player];
    const kit::SpriteBuffer& upright = tankCollisionSprite(game, player);
    const int x = tank.x;
    const int y = tank.y;

    if (game.settings.soundEffectsOn) kit::playSound(2, 2, kRate, 0);
    // Solid: the tank is shown facing up whatever its facing was.
    kit::putSprite(kScreenLayer, x - 1, y - 1, game.sprites[SprEraser20x20]);
    kit::putSprite(kScreenLayer, x, y, upright);

    kit::setTransparentPut();
    kit::putSprite(kScreenLayer, x, y, explosion(game, 1));
    waitBetweenFrames(game, 15);
    kit::putSprite(kScreenLayer, x, y, explosion(game, 2));
    waitBetweenFrames(game, 15);
    kit::putSprite(kScreenLayer, x, y, explosion(game, 3));

    for (int angle = 1; angle <= 255; angle += 15) {
        kit::setTransparentPut();
        kit::putSprite(kScreenLayer, x, y, explosion(game, 3));
        waitBetweenFrames(game, 10);
        kit::setSolidPut();
        kit::putRotatedSprite(kScreenLayer, x, y, upright, angle, 100);
        kit::setTransparentPut();
        kit::putSprite(kScreenLayer, x, y, explosion(game, 4));
        waitBetweenFrames(game, 10);
    }
    kit::setSolidPut();
}

void explodeOnCollision(Game& game) {
    const TankRecord& p1 = game.tanks[0];
    const TankRecord& p2 = game.tanks[1];
    const kit::SpriteBuffer& upright1 = tankCollisionSprite(game, 0);
    const kit::SpriteBuffer& upright2 = tankCollisionSprite(game, 1);

    if (game.settings.soundEffectsOn) kit::playSound(2, 2, kRate, 0);

    kit::setTransparentPut();
    for (int n = 1; n <= 3; ++n) {
        kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, n));
        kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, n));
        if (n < 3) waitBetweenFrames(game, 15);
    }

    for (int angle = 1; angle <= 255; angle += 10) {
        kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, 3));
        kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, 4));
        kit::setSolidPut();
        waitBetweenFrames(game, 10);
        kit::putRotatedSprite(kScreenLayer, p1.x, p1.y, upright1, angle, 100);
        kit::putRotatedSprite(kScreenLayer, p2.x, p2.y, upright2, angle, 100);
        kit::setTransparentPut();
        kit::putSprite(kScreenLayer, p1.x, p1.y, explosion(game, 4));
        kit::putSprite(kScreenLayer, p2.x, p2.y, explosion(game, 3));
        waitBetweenFrames(game, 10);
    }
    // Left in transparent put: the next area's objects are drawn that way.
}

}  // namespace game
