// The NETWORK page of the options screen: H hosts a match and waits for the
// other player, J asks for the host's address (typed the way a world's name
// is) and connects to it, R opens a room on the relay and shows its code, C
// asks for a room's code and joins it, W asks for a room's code and watches
// its match, Esc goes back. Once both are connected the options
// screen closes and the match starts at once, with the host's settings.
#include <cctype>
#include <functional>
#include <string>

#include "game/match/net_match.h"
#include "game/match/watch_match.h"
#include "game/net/relay_connect.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "relay/relay_wire.h"

namespace game {
namespace {

constexpr int kKeyEsc = 1;
constexpr int kKeyEnter = 28;
constexpr int kKeyBackspace = 14;
constexpr int kKeyH = 35;
constexpr int kKeyJ = 36;
constexpr int kKeyR = 19;
constexpr int kKeyC = 46;
constexpr int kKeyW = 17;
constexpr std::size_t kAddressLength = 40;
// Characters of a reason that fit on one line of the page.
constexpr std::size_t kLineLength = 50;

class NetworkPage {
public:
    explicit NetworkPage(Game& game) : game_(game) {}

    void run() {
        kit::hideMouse();
        kit::clearKeyPresses();
        draw();
        for (;;) {
            kit::waitRetrace(1);
            if (kit::keyPressed(kKeyEsc)) return;
            if (kit::keyPressed(kKeyH)) {
                connect(true, "", game_.options.port);
                if (networkMatchReady(game_)) return;
            }
            if (kit::keyPressed(kKeyJ)) {
                if (enterAddress() && networkMatchReady(game_)) return;
            }
            if (kit::keyPressed(kKeyR)) {
                connectRoom("");
                if (networkMatchReady(game_)) return;
            }
            if (kit::keyPressed(kKeyC)) {
                if (enterCode(false) && networkMatchReady(game_)) return;
            }
            if (kit::keyPressed(kKeyW)) {
                if (enterCode(true) && networkMatchReady(game_)) return;
            }
        }
    }

private:
    uint8_t colour(int r, int g, int b) const { return kit::nearestPaletteColour(game_.paletteBuffer, r, g, b); }

    void draw() {
        kit::clearLayer(0);
        kit::printText(0, "NETWORK", kit::kCentreX, 20, colour(63, 63, 63));
        kit::printText(0, "H  HOST A MATCH ON PORT " + std::to_string(game_.options.port), 40, 55, colour(54, 54, 54));
        kit::printText(0, "J  JOIN A MATCH", 40, 70, colour(54, 54, 54));
        kit::printText(0, "R  HOST ROOM", 40, 85, colour(54, 54, 54));
        kit::printText(0, "C  JOIN ROOM", 40, 100, colour(54, 54, 54));
        kit::printText(0, "W  WATCH", 40, 115, colour(54, 54, 54));
        kit::printText(0, "ESC  BACK", 40, 130, colour(54, 54, 54));
        line_ = 0;
    }

    void say(const std::string& text) {
        kit::printText(0, text, 10, 142 + 12 * line_++, colour(63, 63, 63));
        kit::serviceEvents();
    }

    void connect(bool host, const std::string& address, uint16_t port) {
        NetworkSetup setup;
        setup.host = host;
        setup.joinHost = address;
        setup.port = port;
        open(setup);
    }

    // Through the relay: a room of this side's own ("" code) or the one of `code`.
    void connectRoom(const std::string& code) {
        NetworkSetup setup;
        setup.hostRoom = code.empty();
        setup.roomCode = code;
        setup.relay = chosenRelay(game_.options.relay, game_.prefs.get(kRelayKey).value_or(""));
        open(setup);
    }

    void open(NetworkSetup& setup) {
        draw();
        setup.inputDelay = game_.options.inputDelay;
        setup.timeouts.silence = game_.options.reconnectWait;
        showFailure(openSession(
            game_, setup, [this](const std::string& text) { say(text); },
            [] { return kit::keyPressed(kKeyEsc); }));
    }

    // Watching the match of the room `code` (Esc stops waiting for it).
    void watchRoom(const std::string& code) {
        draw();
        const std::string relayText = chosenRelay(game_.options.relay, game_.prefs.get(kRelayKey).value_or(""));
        std::string error;
        std::unique_ptr<MatchWatch> watch = MatchWatch::open(relayText, code, game_.options.watchDelay, error);
        if (watch) {
            say("WATCHING: JOINING ROOM " + code);
            if (watch->waitForStart([this](const std::string& text) { say(text); },
                                    [] { return kit::keyPressed(kKeyEsc); }, error)) {
                game_.watch = std::move(watch);
                return;
            }
        }
        showFailure(error);
    }

    void showFailure(const std::string& error) {
        if (error.empty()) return;
        // A long reason (the relay's) is split after its first part, so it
        // fits the screen's width.
        const std::size_t split = error.size() > kLineLength ? error.find(": ") : std::string::npos;
        if (split == std::string::npos) {
            kit::printText(0, error, kit::kCentreX, 180, colour(63, 0, 0));
        } else {
            kit::printText(0, error.substr(0, split + 1), kit::kCentreX, 172, colour(63, 0, 0));
            kit::printText(0, error.substr(split + 2), kit::kCentreX, 184, colour(63, 0, 0));
        }
        kit::waitRetrace(150);
        draw();
    }

    // A line typed in a box after `label`; Enter hands it to `take`, which
    // says what is wrong with it ("" when it was taken), Esc gives up.
    bool typeInBox(const std::string& label, std::string& text, std::size_t maxLength, bool capitals,
                   const std::function<std::string(const std::string&)>& take) {
        kit::clearKeyPresses();
        for (;;) {
            kit::fillBox(0, 40, 100, 300, 112, colour(10, 10, 30));
            kit::printText(0, label + text + "_", 44, 102, colour(63, 63, 63));
            kit::waitRetrace(1);
            while (const std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
                if (press->scanCode == kKeyEsc) {
                    draw();
                    return false;
                }
                if (press->scanCode == kKeyBackspace) {
                    if (!text.empty()) text.pop_back();
                } else if (press->scanCode == kKeyEnter) {
                    if (text.empty()) continue;
                    const std::string wrong = take(text);
                    if (wrong.empty()) return true;
                    kit::printText(0, wrong, kit::kCentreX, 180, colour(63, 0, 0));
                    kit::waitRetrace(100);
                    draw();
                } else if (text.size() < maxLength && press->character > ' ' && press->character < 127) {
                    const char c = press->character;
                    text += capitals ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                }
            }
        }
    }

    // The host's address; Enter connects.
    bool enterAddress() {
        return typeInBox("HOST: ", typed_, kAddressLength, false, [this](const std::string& typed) -> std::string {
            std::string address = typed;
            uint16_t port = game_.options.port;
            const std::size_t colon = address.rfind(':');
            if (colon != std::string::npos) {
                const std::string digits = address.substr(colon + 1);
                const int value = digits.empty() || digits.size() > 5 ||
                                          digits.find_first_not_of("0123456789") != std::string::npos
                                      ? 0
                                      : std::stoi(digits);
                port = value > 0 && value < 65536 ? static_cast<uint16_t>(value) : 0;
                address.resize(colon);
            }
            if (port == 0 || address.empty()) return "NOT AN ADDRESS";
            connect(false, address, port);
            return "";
        });
    }

    // The room's code; Enter joins it, or watches its match.
    bool enterCode(bool watch) {
        std::string code;
        return typeInBox(watch ? "WATCH ROOM: " : "ROOM: ", code, 8, true,
                         [this, watch](const std::string& typed) -> std::string {
                             const std::string normal = relay::normalizeCode(typed);
                             if (normal.empty()) return "NOT A ROOM CODE";
                             if (watch)
                                 watchRoom(normal);
                             else
                                 connectRoom(normal);
                             return "";
                         });
    }

    Game& game_;
    int line_ = 0;
    std::string typed_;
};

}  // namespace

void runNetworkScreen(Game& game) {
    NetworkPage page(game);
    page.run();
}

}  // namespace game
