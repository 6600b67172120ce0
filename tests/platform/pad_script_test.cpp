// Gamepad lines of the input script, and the pads they feed in the kit.
#include <gtest/gtest.h>

#include "kit/backend.h"
#include "kit/kit.h"
#include "kit/platform/script.h"

namespace {

using kit::platform::ScriptEvent;

// The rows mix upper and lower case on purpose: "PAD", "Disconnect" and "START" must read the same
// as their lower-case forms.
TEST(PadScript, ReadsConnectionsButtonsAndAxesByName) {
    struct Case {
        const char* line;
        ScriptEvent::Kind kind;
        // `which` is the button or axis index and `value` the axis position; connection rows leave
        // both at 0, and they are not compared there.
        int pad, which, value;
        bool down;
    };
    const Case cases[] = {
        {"5 pad 0 connect", ScriptEvent::Kind::PadConnect, 0, 0, 0, true},
        {"5 PAD 1 Disconnect", ScriptEvent::Kind::PadConnect, 1, 0, 0, false},
        {"6 pad 1 button a down", ScriptEvent::Kind::PadButton, 1, kit::PadA, 0, true},
        {"6 pad 0 button START up", ScriptEvent::Kind::PadButton, 0, kit::PadStart, 0, false},
        {"6 pad 0 button dpright down", ScriptEvent::Kind::PadButton, 0, kit::PadDpRight, 0, true},
        {"7 pad 0 axis leftx -32768", ScriptEvent::Kind::PadAxis, 0, kit::PadLeftX, -32768, false},
        {"7 pad 1 axis righttrigger 32767", ScriptEvent::Kind::PadAxis, 1, kit::PadRightTrigger, 32767, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = kit::platform::parseScript(std::string(c.line) + "\n", "s.txt");
        ASSERT_TRUE(r.ok()) << r.error;
        // An ASSERT ends the test here, so events[0] below is never read from an empty list.
        ASSERT_EQ(r.events.size(), 1u);
        const ScriptEvent& e = r.events[0];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.a, c.pad);
        // An axis event carries its position in `c`, so the `down` of an axis row is only filler
        // and goes unchecked.
        if (c.kind == ScriptEvent::Kind::PadAxis) {
            EXPECT_EQ(e.b, c.which);
            EXPECT_EQ(e.c, c.value);
        } else {
            if (c.kind == ScriptEvent::Kind::PadButton) {
                EXPECT_EQ(e.b, c.which);
            }
            EXPECT_EQ(e.down, c.down);
        }
    }
}

TEST(PadScript, AMalformedPadLineIsNamed) {
    // The axis values 32768 and -32769 lie one step outside the signed 16-bit range, whose two
    // ends the test above accepts.
    const char* bad[] = {
        "3 pad connect",          "3 pad 4 connect",         "3 pad -1 connect",        "3 pad x connect",
        "3 pad 0 plug",           "3 pad 0 connect now",     "3 pad 0 button z down",   "3 pad 0 button a",
        "3 pad 0 button a held",  "3 pad 0 axis leftz 0",    "3 pad 0 axis leftx 32768", "3 pad 0 axis leftx",
        "3 pad 0 axis lefty -32769",
    };
    for (const char* line : bad) {
        const auto r = kit::platform::parseScript(std::string(line) + "\n", "run.txt");
        EXPECT_FALSE(r.ok()) << line;
        // The 1 is the line's place in the text, not the 3 that the line itself begins with.
        EXPECT_NE(r.error.find("run.txt:1:"), std::string::npos) << r.error;
    }
}

TEST(PadSlots, NamesRoundTripAndAnUnpluggedPadLetsGo) {
    for (int b = 0; b < kit::kPadButtonCount; ++b) EXPECT_EQ(kit::padButtonFromName(kit::padButtonName(b)), b);
    for (int a = 0; a < kit::kPadAxisCount; ++a) EXPECT_EQ(kit::padAxisFromName(kit::padAxisName(a)), a);
    EXPECT_EQ(kit::padButtonFromName("A"), kit::PadA);
    // "ab" begins with the valid name "a", so a match on a prefix alone would fail here.
    EXPECT_EQ(kit::padButtonFromName("ab"), -1);

    // Pad state outlives a single call, so the count is compared with this starting value, not
    // with zero.
    const uint32_t changes = kit::padChanges();
    kit::hw::padButton(1, kit::PadA, true);  // not connected: ignored
    EXPECT_FALSE(kit::padButtonDown(1, kit::PadA));
    kit::hw::padConnection(1, true);
    kit::hw::padButton(1, kit::PadA, true);
    // 40000 is beyond the axis range and is held at 32767.
    kit::hw::padAxis(1, kit::PadLeftX, 40000);
    EXPECT_TRUE(kit::padButtonDown(1, kit::PadA));
    EXPECT_EQ(kit::padAxis(1, kit::PadLeftX), 32767);
    EXPECT_EQ(kit::padCount(), 1);
    EXPECT_TRUE(kit::padHit(1, kit::PadA));
    EXPECT_FALSE(kit::padHit(1, kit::PadA));  // one press, one hit
    // No button release or axis return is sent first: the disconnection itself must clear both.
    kit::hw::padConnection(1, false);
    EXPECT_FALSE(kit::padButtonDown(1, kit::PadA));
    EXPECT_EQ(kit::padAxis(1, kit::PadLeftX), 0);
    kit::hw::padConnection(1, true);
    EXPECT_FALSE(kit::padButtonDown(1, kit::PadA));  // plugged in again: nothing held
    kit::hw::padConnection(1, false);
    // The four changes are the two connections and two disconnections; button presses, the ignored
    // one included, and the axis move add nothing.
    EXPECT_EQ(kit::padChanges(), changes + 4);
}

TEST(KeyNames, EveryKeyOfTheTableHasAName) {
    EXPECT_EQ(kit::keyName(72), "UP");
    EXPECT_EQ(kit::keyName(29), "CTRL");
    EXPECT_EQ(kit::keyName(16), "Q");
    EXPECT_EQ(kit::keyName(59), "F1");
    EXPECT_EQ(kit::keyName(58), "CAPS LOCK");
    // Code 0 is left out; codes 1 to 127 must each give some text.
    for (int code = 1; code < 128; ++code) EXPECT_FALSE(kit::keyName(code).empty()) << code;
}

}  // namespace
