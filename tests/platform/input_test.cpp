// The key table, readKey's rules, the text screen's key waits, the mouse
// state and the SDL scan-code table.
#include <linux/input-event-codes.h>

#include <string>

#include <SDL2/SDL_keyboard.h>

#include "kit/input_internal.h"
#include "kit/platform/sdl/scancodes.h"
#include "support.h"

namespace {

using platform_test::KitTest;

// Linux key codes 1..83, 86, 87 and 88 equal the set-1 make codes, which
// makes them an independent check of the hand-written table.
struct ScanCase {
    SDL_Scancode sdl;
    int expected;
};

// The expected values are the names from the Linux header and not typed numbers, so a slip in the
// table cannot be repeated here.
TEST(ScanCodes, MatchTheLinuxKeyCodesOfTheSameKeys) {
    const ScanCase cases[] = {
        {SDL_SCANCODE_ESCAPE, KEY_ESC}, {SDL_SCANCODE_1, KEY_1}, {SDL_SCANCODE_0, KEY_0},
        {SDL_SCANCODE_MINUS, KEY_MINUS}, {SDL_SCANCODE_EQUALS, KEY_EQUAL},
        {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE}, {SDL_SCANCODE_TAB, KEY_TAB}, {SDL_SCANCODE_Q, KEY_Q},
        {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_E, KEY_E}, {SDL_SCANCODE_R, KEY_R}, {SDL_SCANCODE_T, KEY_T},
        {SDL_SCANCODE_Y, KEY_Y}, {SDL_SCANCODE_U, KEY_U}, {SDL_SCANCODE_I, KEY_I}, {SDL_SCANCODE_O, KEY_O},
        {SDL_SCANCODE_P, KEY_P}, {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACE},
        {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACE}, {SDL_SCANCODE_RETURN, KEY_ENTER},
        {SDL_SCANCODE_LCTRL, KEY_LEFTCTRL}, {SDL_SCANCODE_A, KEY_A}, {SDL_SCANCODE_S, KEY_S},
        {SDL_SCANCODE_D, KEY_D}, {SDL_SCANCODE_F, KEY_F}, {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H},
        {SDL_SCANCODE_J, KEY_J}, {SDL_SCANCODE_K, KEY_K}, {SDL_SCANCODE_L, KEY_L},
        {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE},
        {SDL_SCANCODE_GRAVE, KEY_GRAVE}, {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT},
        {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH}, {SDL_SCANCODE_Z, KEY_Z}, {SDL_SCANCODE_X, KEY_X},
        {SDL_SCANCODE_C, KEY_C}, {SDL_SCANCODE_V, KEY_V}, {SDL_SCANCODE_B, KEY_B}, {SDL_SCANCODE_N, KEY_N},
        {SDL_SCANCODE_M, KEY_M}, {SDL_SCANCODE_COMMA, KEY_COMMA}, {SDL_SCANCODE_PERIOD, KEY_DOT},
        {SDL_SCANCODE_SLASH, KEY_SLASH}, {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT},
        {SDL_SCANCODE_KP_MULTIPLY, KEY_KPASTERISK}, {SDL_SCANCODE_LALT, KEY_LEFTALT},
        {SDL_SCANCODE_SPACE, KEY_SPACE}, {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK}, {SDL_SCANCODE_F1, KEY_F1},
        {SDL_SCANCODE_F2, KEY_F2}, {SDL_SCANCODE_F3, KEY_F3}, {SDL_SCANCODE_F4, KEY_F4},
        {SDL_SCANCODE_F5, KEY_F5}, {SDL_SCANCODE_F6, KEY_F6}, {SDL_SCANCODE_F7, KEY_F7},
        {SDL_SCANCODE_F8, KEY_F8}, {SDL_SCANCODE_F9, KEY_F9}, {SDL_SCANCODE_F10, KEY_F10},
        {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK},
        {SDL_SCANCODE_KP_7, KEY_KP7}, {SDL_SCANCODE_KP_8, KEY_KP8}, {SDL_SCANCODE_KP_9, KEY_KP9},
        {SDL_SCANCODE_KP_MINUS, KEY_KPMINUS}, {SDL_SCANCODE_KP_4, KEY_KP4}, {SDL_SCANCODE_KP_5, KEY_KP5},
        {SDL_SCANCODE_KP_6, KEY_KP6}, {SDL_SCANCODE_KP_PLUS, KEY_KPPLUS}, {SDL_SCANCODE_KP_1, KEY_KP1},
        {SDL_SCANCODE_KP_2, KEY_KP2}, {SDL_SCANCODE_KP_3, KEY_KP3}, {SDL_SCANCODE_KP_0, KEY_KP0},
        {SDL_SCANCODE_KP_PERIOD, KEY_KPDOT}, {SDL_SCANCODE_NONUSBACKSLASH, KEY_102ND},
        {SDL_SCANCODE_F11, KEY_F11}, {SDL_SCANCODE_F12, KEY_F12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::platform::setOneCode(c.sdl), c.expected) << SDL_GetScancodeName(c.sdl);
}

// On a PC keyboard these keys send a prefix and then the code of an older key. The table leaves
// the prefix out, so the up arrow gives 72 just as keypad 8 does. Keys without a code give 0.
TEST(ScanCodes, ExtendedKeysGiveTheCodesOfTheirTwins) {
    const ScanCase cases[] = {
        {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_LEFT, 75},     {SDL_SCANCODE_RIGHT, 77},
        {SDL_SCANCODE_DOWN, 80},     {SDL_SCANCODE_HOME, 71},     {SDL_SCANCODE_PAGEUP, 73},
        {SDL_SCANCODE_END, 79},      {SDL_SCANCODE_PAGEDOWN, 81}, {SDL_SCANCODE_INSERT, 82},
        {SDL_SCANCODE_DELETE, 83},   {SDL_SCANCODE_RCTRL, 29},    {SDL_SCANCODE_RALT, 56},
        {SDL_SCANCODE_KP_ENTER, 28}, {SDL_SCANCODE_KP_DIVIDE, 53}, {SDL_SCANCODE_PRINTSCREEN, 55},
        // Keys of no PC/AT keyboard.
        {SDL_SCANCODE_F13, 0},       {SDL_SCANCODE_AUDIOMUTE, 0}, {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::platform::setOneCode(c.sdl), c.expected) << SDL_GetScancodeName(c.sdl);
}

// Installs the keyboard handler before each test, so key events reach the table that keyDown()
// reads and not the queue of the text screen.
class Keyboard : public KitTest {
protected:
    void SetUp() override {
        startKit(4, 0);
        kit::installKeyboard();
    }
    // Plans a release some ticks from now, not at an absolute tick. The code is captured by value
    // because the function runs later, when this call has returned.
    void releaseAt(long tick, int code) {
        fake->schedule[fake->ticks + tick].push_back([code] { kit::hw::keyEvent(code, false); });
    }
};

// Letting one key go must leave the other held. Codes run from 0 to 127, and -1 and 128, just
// outside, read as not held.
TEST_F(Keyboard, SeveralKeysAreHeldAtOnceAndOnlyWhileHeld) {
    kit::hw::keyEvent(75, true);  // left arrow
    kit::hw::keyEvent(57, true);  // space
    EXPECT_TRUE(kit::keyDown(75));
    EXPECT_TRUE(kit::keyDown(57));
    kit::hw::keyEvent(75, false);
    EXPECT_FALSE(kit::keyDown(75));
    EXPECT_TRUE(kit::keyDown(57));
    EXPECT_FALSE(kit::keyDown(-1));
    EXPECT_FALSE(kit::keyDown(128));
    // Every read looks at the live state.
    EXPECT_GT(fake->polls, 0);
}

TEST_F(Keyboard, SwitchingAwayReleasesEveryKey) {
    kit::hw::keyEvent(58, true);
    kit::hw::keyEvent(30, true);
    kit::hw::releaseAllKeys();
    EXPECT_FALSE(kit::keyDown(58));
    EXPECT_FALSE(kit::keyDown(30));
}

// One row of the readKey() table: the keys held at the start, the key let go after five ticks, the
// text expected and the number of ticks the call has to take.
struct ReadKeyCase {
    const char* name;
    std::vector<int> held;
    int releasedCode;  // released at tick 5 (-1: nothing to release)
    std::string expected;
    long ticksWaited;
};

// readKey() passes over the shift keys, takes the lowest code held, waits until that key is up and
// returns its character, or an empty string if it has none. With 30 and 16 held it is 16 that
// decides, so the result is "q" although 30 went down first. With nothing but shift held it
// returns at once.
TEST_F(Keyboard, ReadKeyFollowsTheLowestHeldKey) {
    const ReadKeyCase cases[] = {
        {"nothing held", {}, -1, "", 0},
        {"only a shift key", {42}, -1, "", 0},
        {"both shift keys", {42, 54}, -1, "", 0},
        {"F1 waits and gives nothing", {59}, 59, "", 5},
        {"A with shift", {30, 42}, 30, "A", 5},
        {"a with right shift", {54, 30}, 30, "A", 5},
        {"a alone", {30}, 30, "a", 5},
        {"the lowest code wins", {30, 16}, 16, "q", 5},
        {"Escape", {1}, 1, "\x1b", 5},
        {"Enter", {28}, 28, "\r", 5},
        {"digit row shifted", {2, 42}, 2, "!", 5},
        {"keypad 8", {72}, 72, "8", 5},
        {"grey up arrow is keypad 8 shifted: nothing", {72, 42}, 72, "", 5},
        {"keypad minus keeps its character with shift", {74, 42}, 74, "-", 5},
        {"keypad star", {55}, 55, "*", 5},
        {"codes from 84 up", {100}, 100, "", 5},
        {"Caps Lock", {58}, 58, "", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Most rows let go of just one key. Without this the shift of "A with shift" would still
        // be held in the rows after it and change their results.
        kit::hw::releaseAllKeys();
        for (int code : c.held) kit::hw::keyEvent(code, true);
        if (c.releasedCode >= 0) releaseAt(5, c.releasedCode);
        // The tick count runs on from row to row, so only the difference tells how long this call
        // waited.
        const long before = fake->ticks;
        EXPECT_EQ(kit::readKey(), c.expected);
        EXPECT_EQ(fake->ticks - before, c.ticksWaited);
        // The plan is keyed by absolute tick, so it is emptied to keep a leftover entry from
        // firing during a later row.
        fake->schedule.clear();
    }
}

// Shift goes up at tick 2 and the letter at tick 4, yet the result is a capital: the shift state
// is taken when the key is found, before the wait for its release.
TEST_F(Keyboard, ShiftCountsWhenTheKeyIsFoundNotWhenItIsReleased) {
    kit::hw::keyEvent(30, true);
    kit::hw::keyEvent(42, true);
    fake->schedule[2].push_back([] { kit::hw::keyEvent(42, false); });
    fake->schedule[4].push_back([] { kit::hw::keyEvent(30, false); });
    EXPECT_EQ(kit::readKey(), "A");
}

// Goes through all 128 codes with and without shift, so a stray or missing table entry fails here
// even if no other test presses that key.
TEST(KeyTable, CharactersExactlyForTheKeysThatHaveOne) {
    // The gaps are keys that type nothing: control at 29, the shifts at 42 and 54, Alt at 56, and
    // from 58 to 70 Caps Lock, F1 to F10, Num Lock and Scroll Lock.
    auto hasChar = [](int code) {
        return (code >= 1 && code <= 28) || (code >= 30 && code <= 41) ||
               (code >= 43 && code <= 53) || code == 55 || code == 57 || (code >= 71 && code <= 83);
    };
    for (int code = 0; code < 128; ++code) {
        const bool expected = hasChar(code);
        EXPECT_EQ(kit::detail::keyCharacter(code, false) != 0, expected) << "plain " << code;
        // With shift the keypad codes 71 to 83 lose their character, apart from minus at 74 and
        // plus at 78.
        const bool shiftedExpected = expected && !(code >= 71 && code <= 83 && code != 74 && code != 78);
        EXPECT_EQ(kit::detail::keyCharacter(code, true) != 0, shiftedExpected) << "shifted " << code;
    }
    EXPECT_EQ(kit::detail::keyCharacter(16, false), 'q');
    EXPECT_EQ(kit::detail::keyCharacter(43, true), '|');
    EXPECT_EQ(kit::detail::keyCharacter(53, true), '?');
    EXPECT_EQ(kit::detail::keyCharacter(41, true), '~');
}

// Leaves the keyboard handler out, so that presses are queued for textReadKey().
class TextKeys : public KitTest {
protected:
    void SetUp() override { startKit(4, 0); }
};

// Each press is stored with the shift state of its own moment: the first read gives 'A' although
// shift is up again by then. F1 has no character and reads as 0.
TEST_F(TextKeys, KeyWaitsBeforeTheHandlerReadPressesInOrder) {
    kit::hw::keyEvent(42, true);  // a shift alone is no key press
    kit::hw::keyEvent(30, true);
    kit::hw::keyEvent(30, false);
    kit::hw::keyEvent(42, false);
    kit::hw::keyEvent(59, true);  // F1
    fake->schedule[3].push_back([] { kit::hw::keyEvent(1, true); });
    EXPECT_EQ(kit::textReadKey(), 'A');
    EXPECT_EQ(kit::textReadKey(), 0);
    // The first two reads were served from the queue and took no time; only the third has to wait,
    // for the Escape planned at tick 3.
    EXPECT_EQ(fake->ticks, 0);
    EXPECT_EQ(kit::textReadKey(), 27);
    EXPECT_EQ(fake->ticks, 3);
    // The kit's table saw none of it.
    EXPECT_FALSE(kit::keyDown(1));
}

// Enter goes down before the handler is installed and must not show up in the key table
// afterwards.
TEST_F(TextKeys, TheHandlerTakesTheKeysOver) {
    kit::hw::keyEvent(28, true);
    kit::installKeyboard();
    EXPECT_FALSE(kit::keyDown(28));  // pressed before the handler was there
    kit::hw::keyEvent(28, false);
    kit::hw::keyEvent(30, true);
    EXPECT_TRUE(kit::keyDown(30));
    // A key wait while the handler is installed sees only new presses.
    fake->schedule[2].push_back([] { kit::hw::keyEvent(57, true); });
    // Key 30 is still held from before, but it does not end the wait; the space pressed at tick 2
    // does.
    EXPECT_EQ(kit::textReadKey(), ' ');
    EXPECT_EQ(fake->ticks, 2);
}

// Standard output gets each print as one unbroken line, while the screen wraps the same text at 80
// columns.
TEST_F(TextKeys, PrintsGoToTheScreenAndOneLineEachToStandardOutput) {
    testing::internal::CaptureStdout();
    kit::textClear();
    kit::textLocate(3, 5);
    kit::textPrint("HELLO");
    kit::textPrint(std::string(85, 'x'));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "HELLO\n" + std::string(85, 'x') + "\n");
    // Rows and columns count from 1 but the character array from 0, so row 3, column 5 is at 2 *
    // 80 + 4.
    const auto& t = kit::hw::textScreen();
    EXPECT_EQ(std::string(t.chars.begin() + 2 * 80 + 4, t.chars.begin() + 2 * 80 + 9), "HELLO");
    // The long line starts at column 1 of the next row and wraps once.
    EXPECT_EQ(t.chars[3 * 80], 'x');
    // Of the 85 characters 80 fill row 4 and five go on to row 5, where index 4 is the last one.
    // The print then ends its line, which puts the cursor at row 6, column 1.
    EXPECT_EQ(t.chars[4 * 80 + 4], 'x');
    EXPECT_EQ(t.chars[4 * 80 + 5], ' ');
    EXPECT_EQ(t.row, 6);
    EXPECT_EQ(t.column, 1);
}

TEST_F(TextKeys, TheScreenScrollsAtTheBottom) {
    testing::internal::CaptureStdout();
    kit::textClear();
    for (int i = 0; i < 26; ++i) kit::textPrint("line " + std::to_string(i));
    testing::internal::GetCapturedStdout();
    const auto& t = kit::hw::textScreen();
    EXPECT_EQ(std::string(t.chars.begin(), t.chars.begin() + 6), "line 2");
    EXPECT_EQ(std::string(t.chars.begin() + 23 * 80, t.chars.begin() + 23 * 80 + 7), "line 25");
    EXPECT_EQ(t.chars[24 * 80], ' ');
}

// Has no set-up of its own, because the tests start the kit with different arguments: one of them
// runs it without a mouse.
class Mouse : public KitTest {};

// A position outside the range is moved to the nearest edge, for jumps and for relative moves
// alike: 400, -5 becomes 319, 0.
TEST_F(Mouse, ThePointerStaysInsideItsRange) {
    startKit(4, 0);
    ASSERT_TRUE(kit::mouseDetected());
    kit::setGraphicsMode();
    kit::hw::mouseMoveTo(400, -5);
    EXPECT_EQ(kit::mouseX(), 319);
    EXPECT_EQ(kit::mouseY(), 0);
    // The corners are sorted to x 20 to 100 and y 50 to 150. The pointer, still at 319, 0, is
    // pulled inside at once and not at its next move.
    kit::setMouseRange(100, 150, 20, 50);  // corners in any order
    EXPECT_EQ(kit::mouseX(), 100);
    EXPECT_EQ(kit::mouseY(), 50);
    kit::hw::mouseMoveBy(-500, 500);
    EXPECT_EQ(kit::mouseX(), 20);
    EXPECT_EQ(kit::mouseY(), 150);
    kit::setMousePosition(60, 70);
    EXPECT_EQ(kit::mouseX(), 60);
    EXPECT_EQ(kit::mouseY(), 70);
    // The reset brings the full screen back as range; with the narrow one still in force, 0, 199
    // would end up at 20, 150.
    kit::resetMouse();
    kit::hw::mouseMoveTo(0, 199);
    EXPECT_EQ(kit::mouseX(), 0);
    EXPECT_EQ(kit::mouseY(), 199);
}

// The two buttons, 0 for left and 1 for right, are kept apart: letting the left one go leaves the
// right one held.
TEST_F(Mouse, ButtonsShowAndHide) {
    startKit(4, 0);
    kit::hw::mouseButton(0, true);
    EXPECT_TRUE(kit::mouseLeftButton());
    EXPECT_FALSE(kit::mouseRightButton());
    kit::hw::mouseButton(1, true);
    kit::hw::mouseButton(0, false);
    EXPECT_FALSE(kit::mouseLeftButton());
    EXPECT_TRUE(kit::mouseRightButton());
    kit::showMouse();
    kit::showMouse();
    kit::hideMouse();
    EXPECT_FALSE(kit::mouseShown());  // no counting of repeated calls
}

// Events that arrive although no mouse was detected must leave no trace in position, buttons or
// pointer.
TEST_F(Mouse, WithoutAMouseEverythingReadsZero) {
    startKit(4, 0, /*mouse=*/false);
    EXPECT_FALSE(kit::mouseDetected());
    kit::hw::mouseMoveTo(50, 60);
    kit::hw::mouseButton(0, true);
    kit::showMouse();
    EXPECT_EQ(kit::mouseX(), 0);
    EXPECT_EQ(kit::mouseY(), 0);
    EXPECT_FALSE(kit::mouseLeftButton());
    EXPECT_FALSE(kit::mouseShown());
}

}  // namespace

// A tap that starts and ends between two reads is still seen by the next
// read, once; a held key reads true every time; a screen's clear forgets
// what was pressed before it.
TEST_F(Keyboard, PressesAreLatchedUntilRead) {
    // Both events come before any read, so keyDown() finds the key up. The first keyPressed()
    // reports the tap and uses it up, and the second finds nothing.
    kit::hw::keyEvent(31, true);
    kit::hw::keyEvent(31, false);
    EXPECT_FALSE(kit::keyDown(31));
    EXPECT_TRUE(kit::keyPressed(31));
    EXPECT_FALSE(kit::keyPressed(31));

    // While the key is held, reading does not use the press up. After the release nothing is left
    // to report, because those reads have already seen it.
    kit::hw::keyEvent(25, true);
    EXPECT_TRUE(kit::keyPressed(25));
    EXPECT_TRUE(kit::keyPressed(25));
    kit::hw::keyEvent(25, false);
    EXPECT_FALSE(kit::keyPressed(25));

    // Clearing has to empty both records of a press: the mark that keyPressed() reads and the
    // queue behind nextKeyPress(), which nothing in this test has read so far.
    kit::hw::keyEvent(1, true);
    kit::hw::keyEvent(1, false);
    kit::clearKeyPresses();
    EXPECT_FALSE(kit::keyPressed(1));
    EXPECT_FALSE(kit::nextKeyPress().has_value());
}

// Shift is down only for the first key and up again before anything is read. The capital M
// therefore shows that each queued press keeps its own shift state.
TEST_F(Keyboard, KeyPressesQueueInOrderWithTheirShift) {
    const int typed[] = {50, 21, 57, 33};  // "M", "y", " ", "f" with shift on the first
    kit::hw::keyEvent(42, true);
    kit::hw::keyEvent(typed[0], true);
    kit::hw::keyEvent(typed[0], false);
    kit::hw::keyEvent(42, false);
    for (int i = 1; i < 4; ++i) {
        kit::hw::keyEvent(typed[i], true);
        kit::hw::keyEvent(typed[i], false);
    }
    std::string text;
    // The loop ends when the queue is empty. Presses without a character are passed over, so the
    // text is the same whether or not the shift key has an entry of its own.
    while (auto p = kit::nextKeyPress())
        if (p->character != 0) text += p->character;
    EXPECT_EQ(text, "My f");
}

// The left button is tapped between reads and the right one stays down. The tap counts for one
// read only, and the right click, once read, is not reported again after the release.
TEST_F(Keyboard, MouseClicksAreLatchedUntilRead) {
    kit::hw::mouseButton(0, true);
    kit::hw::mouseButton(0, false);
    kit::hw::mouseButton(1, true);
    EXPECT_FALSE(kit::mouseLeftButton());
    EXPECT_TRUE(kit::mouseLeftClicked());
    EXPECT_FALSE(kit::mouseLeftClicked());
    EXPECT_TRUE(kit::mouseRightClicked());
    kit::hw::mouseButton(1, false);
    EXPECT_FALSE(kit::mouseRightClicked());
}
