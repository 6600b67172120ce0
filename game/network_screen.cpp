// The NETWORK page of the options screen: H hosts a match and waits for the
// other player, J asks for the host's address (typed the way a world's name
// is) and connects to it, Esc goes back. Once both are connected the options
// screen closes and the match starts at once, with the host's settings.
#include <string>

#include "game/net_match.h"
#include "game/shell.h"

namespace game {
namespace {

constexpr int kKeyEsc = 1;
constexpr int kKeyEnter = 28;
constexpr int kKeyBackspace = 14;
constexpr int kKeyH = 35;
constexpr int kKeyJ = 36;
constexpr std::size_t kAddressLength = 40;

// The page's loop and the address box both end up in connect(), which opens the session. Whether a
// session is open is then asked of networkMatchReady(), so a failed try simply leaves the player
// on this page.
class NetworkPage {
public:
    explicit NetworkPage(Game& game) : game_(game) {}

    void run() {
        kit::hideMouse();
        // Keys pressed before the page opened must not choose anything here.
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
        }
    }

private:
    // The screen shows palette entries, not free colours, so the entry nearest to the wanted mix
    // is looked up; each part goes from 0 to 63.
    uint8_t colour(int r, int g, int b) const { return kit::nearestPaletteColour(game_.paletteBuffer, r, g, b); }

    void draw() {
        kit::clearLayer(0);
        kit::printText(0, "NETWORK", kit::kCentreX, 20, colour(63, 63, 63));
        kit::printText(0, "H  HOST A MATCH ON PORT " + std::to_string(game_.options.port), 40, 55, colour(54, 54, 54));
        kit::printText(0, "J  JOIN A MATCH", 40, 70, colour(54, 54, 54));
        kit::printText(0, "ESC  BACK", 40, 85, colour(54, 54, 54));
        line_ = 0;
    }

    // Successive messages go 12 pixels apart: the first at y 130, the next at 142. openSession
    // calls this while it holds control and run()'s loop stands still, so events are serviced
    // here.
    void say(const std::string& text) {
        kit::printText(0, text, 10, 130 + 12 * line_++, colour(63, 63, 63));
        kit::serviceEvents();
    }

    void connect(bool host, const std::string& address, uint16_t port) {
        // Redrawing first wipes the messages of an earlier try and sets line_ back to 0.
        draw();
        NetworkSetup setup;
        setup.host = host;
        setup.joinHost = address;
        setup.port = port;
        setup.inputDelay = game_.options.inputDelay;
        setup.timeouts.silence = game_.options.reconnectWait;
        const std::string error = openSession(
            game_, setup, [this](const std::string& text) { say(text); },
            [] { return kit::keyPressed(kKeyEsc); });
        if (error.empty()) return;
        kit::printText(0, error, kit::kCentreX, 180, colour(63, 0, 0));
        // The reason must stay readable for a while, because the draw() after it clears the layer.
        kit::waitRetrace(150);
        draw();
    }

    // Typed in a box; Enter connects, Esc gives up.
    bool enterAddress() {
        // The J that opened the box would otherwise be typed as the first letter of the address.
        kit::clearKeyPresses();
        for (;;) {
            kit::fillBox(0, 40, 100, 300, 112, colour(10, 10, 30));
            kit::printText(0, "HOST: " + typed_ + "_", 44, 102, colour(63, 63, 63));
            kit::waitRetrace(1);
            // Takes every key press queued since the last frame, so fast typing loses nothing; the
            // box is painted again only once the queue is empty.
            while (const std::optional<kit::KeyPress> press = kit::nextKeyPress()) {
                if (press->scanCode == kKeyEsc) {
                    draw();
                    return false;
                }
                if (press->scanCode == kKeyBackspace) {
                    if (!typed_.empty()) typed_.pop_back();
                } else if (press->scanCode == kKeyEnter) {
                    if (typed_.empty()) continue;
                    // Works on a copy: typed_ keeps the host and port as entered, so they can be
                    // corrected after a failure.
                    std::string address = typed_;
                    uint16_t port = game_.options.port;
                    const std::size_t colon = address.rfind(':');
                    if (colon != std::string::npos) {
                        const std::string digits = address.substr(colon + 1);
                        // Anything but one to five digits gives 0, which also keeps std::stoi
                        // within an int. "HOST:7071" gives port 7071 and address "HOST";
                        // "HOST:70000" passes the digit test but not the range test below, and
                        // "HOST:" has no digits, so both end as port 0 and are refused.
                        const int value = digits.empty() || digits.size() > 5 ||
                                                  digits.find_first_not_of("0123456789") != std::string::npos
                                              ? 0
                                              : std::stoi(digits);
                        port = value > 0 && value < 65536 ? static_cast<uint16_t>(value) : 0;
                        address.resize(colon);
                    }
                    if (port == 0 || address.empty()) {
                        kit::printText(0, "NOT AN ADDRESS", kit::kCentreX, 180, colour(63, 0, 0));
                        kit::waitRetrace(100);
                        draw();
                        continue;
                    }
                    connect(false, address, port);
                    // True says that a connection was tried, not that it worked; run() asks for
                    // the session itself.
                    return true;
                } else if (typed_.size() < kAddressLength && press->character > ' ' && press->character < 127) {
                    typed_ += press->character;
                }
            }
        }
    }

    Game& game_;
    int line_ = 0;
    // Lives as long as the page, so pressing J again shows the last address ready to edit.
    std::string typed_;
};

}  // namespace

void runNetworkScreen(Game& game) {
    NetworkPage page(game);
    page.run();
}

}  // namespace game
