// Start-up in text mode: the default world, the title, the kit, the asset
// datafile, the configuration SETUP wrote, the mouse, the sound card, the
// MIDI driver and the start prompt.
#include <cstdio>
#include <memory>

#include "game/screens/config_defaults.h"
#include "game/screens/music.h"
#include "game/screens/screens.h"
#include "safefile/safefile.h"

namespace game {
namespace {

constexpr int kEscape = 27;

constexpr const char* kDefaultWorld = "BROVA.WLD";
constexpr const char* kDatafile = "BROVA.DAT";
constexpr const char* kConfigFile = "BROVA.CNF";
constexpr const char* kReadme = "For Further Info Read README.TXT";

// The menu palette is the first packet the game unpacks: the datafile only
// shows a wrong password when something is unpacked, so it is asked here,
// while a wrong password can still be reported in plain text.
bool passwordAccepted() {
    kit::Palette probe{};
    if (kit::unpackPalette(assets::palettePacket(assets::kMenuPicture), probe) == 0) return true;
    return kit::kitError() != kit::KitError::BadPassword;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void readConfigFile(GameSettings& settings) {
    std::unique_ptr<std::FILE, FileCloser> file(
        safefile::openForReading(kit::resolvePath(kConfigFile)));
    ConfigValues values{};
    if (file) {
        worlddata::LineSource source(file.get());
        values = readConfigValues(source);
    }
    applyConfigValues(settings, values);
}

// A message's key wait; a replay or a test play goes on at once.
void waitForKey(const Game& game) {
    if (!game.unattended) kit::textReadKey();
}

}  // namespace

void applyStoredVolumes(const PlayerPrefs& prefs) {
    if (!kit::musicVolumeFromCommandLine())
        kit::setMusicVolume(prefs.getInt(kMusicVolumeKey, kit::kDefaultMusicVolume, 0, 100));
    if (!kit::effectsVolumeFromCommandLine())
        kit::setEffectsVolume(prefs.getInt(kEffectsVolumeKey, kit::kDefaultEffectsVolume, 0, 100));
}

std::optional<int> checkDefaultWorld(Game& game) {
    // Looking for the file the way the game always did leaves no empty file
    // behind when it is missing.
    if (presentButNotAFile(kDefaultWorld)) {
        kit::textPrint(std::string(kDefaultWorld) + " IS NOT A FILE");
        return kExitStartupFailed;
    }
    if (probeFile(kDefaultWorld, false) == 0) {
        kit::textPrint("You deleted BROVA.WLD  Please make a new default world called BROVA");
        return kExitStartupFailed;
    }
    game.settings.areaCount = worlddata::readAreaCount(kit::resolvePath(kDefaultWorld));
    return std::nullopt;
}

std::optional<int> startUp(Game& game, const StartUpConnect& connect) {
    GameSettings& settings = game.settings;

    kit::textClear();
    kit::textLocate(2, 1);
    kit::textPrint("BROVA  Version 1.1--Updated Edition");

    if (kit::kitInit(4, 6, 0) != 0) {
        kit::textLocate(10, 1);
        const std::string error = kit::kitLastErrorText();
        kit::kitClose();
        kit::textPrint(error);
        kit::textPrint(kReadme);
        waitForKey(game);
        return kExitStartupFailed;
    }

    if (kit::openDatafile(kit::resolvePath(kDatafile), datafilePassword()) != 0 ||
        !passwordAccepted()) {
        kit::textLocate(6, 1);
        const std::string error = kit::kitLastErrorText();
        kit::kitClose();
        kit::textPrint(error);
        kit::textPrint("SEE README.TXT FOR HELP");
        waitForKey(game);
        return kExitStartupFailed;
    }

    // An installed game has no SETUP step: the player's first start writes
    // the defaults, which SETUP can change afterwards.
    if (!kit::fileFolders().player.empty() && probeFile(kConfigFile, false) == 0 &&
        worlddata::writeFileReplacing(kit::resolvePath(kConfigFile, kit::FileUse::Write),
                                      configFileText(kDefaultConfig))) {
        kit::textPrint("BROVA.CNF WRITTEN WITH THE DEFAULTS");
    }
    if (presentButNotAFile(kConfigFile)) {
        kit::textPrint(std::string(kConfigFile) + " IS NOT A FILE");
        waitForKey(game);
        kit::kitClose();
        return kExitStartupFailed;
    }
    // Opening the file for read/write access creates it when it is missing;
    // the empty file stays, so every start asks for SETUP until it has run.
    if (probeFile(kConfigFile, true) == 0) {
        kit::textPrint("Please run SETUP before running this Game");
        waitForKey(game);
        kit::kitClose();
        return kExitStartupFailed;
    }
    readConfigFile(settings);
    game.prefs = PlayerPrefs::load(kit::resolvePath(kPrefsFile));
    applyStoredVolumes(game.prefs);

    kit::textLocate(5, 1);
    if (kit::mouseDetected()) {
        kit::textPrint("Mouse Detected");
        settings.mousePresent = true;
    } else {
        kit::textPrint("Mouse not Detected  You can can change options");
        kit::textPrint(kReadme);
        waitForKey(game);
        settings.mousePresent = false;
    }

    if (settings.soundDevices == 1 || settings.soundDevices == 2) {
        const int16_t result =
            kit::initSound(0, 32, 23000, 0x220, settings.sbIrq, settings.sbDma);
        kit::textLocate(7, 1);
        if (result != 0) {
            kit::textPrint(kit::kitLastErrorText());
            kit::textPrint(kReadme);
            waitForKey(game);
            settings.soundEffectsOn = false;
        } else {
            kit::textPrint("Sound Card Found");
            settings.soundEffectsOn = true;
        }
    }

    if (settings.soundDevices == 1 || settings.soundDevices == 3) {
        settings.musicOn = true;
        detectMidiDriver(game.music);
        if (game.music.midiDriverVector == 0) {
            kit::textPrint("Unable to Detect MIDI driver. Music will be disabled");
            // What this platform's music lacks: a device, the synthesizer's
            // library, a General MIDI soundfont, or it was turned off.
            kit::textPrint(kit::midiSynthMissingReason());
            kit::textPrint("If you did that then disable music in setup to aviod this message");
            waitForKey(game);
            settings.musicOn = false;
        }
    }

    if ((game.options.network() || !game.options.watchRoom.empty()) && connect) {
        // The match starts as soon as the other player is there (or, to
        // watch one, as soon as it has begun).
        if (auto status = connect(game)) return status;
    } else if (!game.unattended && !game.options.syncTest) {
        kit::textLocate(22, 1);
        kit::textPrint("PRESS ANY KEY TO START BROVA, OR ESC TO QUIT");
        if (kit::textReadKey() == kEscape) {
            kit::kitClose();
            return kExitNormal;
        }
    }
    kit::setGraphicsMode();
    kit::installKeyboard();
    kit::setMasterVolume(30);
    return std::nullopt;
}

}  // namespace game
