// One round of battle: the set-up, the loop that plays a frame or a step of
// the phase between frames each retrace, the picture paced by the retrace,
// the waits between frames and screenshots.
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
    game.phase = RoundPhase{};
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
    else waitMatchRetraces(game, 1);
    kit::copyLayer(kPlayfieldLayer, kScreenLayer);
    logFrame(game, tick);
}

std::optional<RoundResult> runFrame(Game& game, RoundState& round) {
    // The battle of this tick and its picture, then the head of the next
    // tick: a tank destroyed, then the match's keys; what they begin is
    // played out.
    const FrameOutput battle = playFrame(game, FramePhase::Battle);
    if (battle.stop != FrameStop::None) return endOfRound(game, battle.stop);
    showFrame(game);
    MatchCommand command;
    const FrameOutput head = playFrame(game, FramePhase::Head, &command);
    return playPhase(game, round, startPhase(game, round, head.stop, command));
}

RoundResult runRound(Game& game) {
    RoundState round;
    if (game.input.rollback) {
        finishAreaEntry(game);
        startRound(game, round);
        return game.input.rollback->playRound(game, round);
    }
    // Each retrace: the tick's commands in, one step (a frame, or a step of
    // the phase in play: first the area's title, then those between frames),
    // the picture. A round's first tick, and the tick after the match's
    // keys, play the battle alone.
    bool started = false;
    FramePhase frame = FramePhase::Battle;
    for (;;) {
        PhaseStep step;
        if (!started && game.phase.kind != PhaseKind::Entering) {
            startRound(game, round);
            started = true;
        }
        if (game.phase.kind == PhaseKind::None) {
            MatchCommand command;
            const FrameOutput out = playFrame(game, frame, &command);
            if (out.stop == FrameStop::None) {
                frame = FramePhase::Whole;
                showFrame(game);
                continue;
            }
            frame = FramePhase::Battle;
            step = startPhase(game, round, out.stop, command);
        } else {
            step = phaseRetrace(game, round);
        }
        if (step.result) return *step.result;
    }
}

bool lookedAtBetweenFrames(const Game& game) {
    const CommandSource* source = game.input.active ? game.input.source.get() : nullptr;
    return game.input.screenshotsBetweenFrames || (source != nullptr && source->endsWaits());
}

bool retraceBetweenFrames(Game& game, RoundState& pictures) {
    CommandSource* source = game.input.active ? game.input.source.get() : nullptr;
    if (source != nullptr && source->endsWaits() && source->ending()) return false;
    waitMatchRetraces(game, 1);
    // Not a command of the match: the picture is all it makes, so a
    // playback that takes none goes the same way.
    if (game.input.screenshotsBetweenFrames && kit::keyHit(kMatchKeyScreenshot))
        saveScreenshot(game, pictures, false);
    return true;
}

void waitBetweenFrames(Game& game, int retraces) {
    if (!lookedAtBetweenFrames(game)) {
        waitMatchRetraces(game, retraces);
        return;
    }
    RoundState pictures;
    for (int i = 0; i < retraces; ++i)
        if (!retraceBetweenFrames(game, pictures)) return;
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
            if (waitOnError) waitMatchRetraces(game, 100);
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
            if (waitOnError) waitMatchRetraces(game, 100);
            return "";
        }
        kit::showNotice("SAVED " + name, kScreenshotNoticeRetraces);
        return name;
    }
    // Every number the counter can hold is taken.
    if (!warned) {
        showError("Error Saving Screen Shot");
        if (waitOnError) waitMatchRetraces(game, 100);
    }
    return "";
}

}  // namespace game
