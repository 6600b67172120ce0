// Whole matches: area entry, the result screens, the final standings and
// the way back to the menu, and worlds that cannot be played to the end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <optional>

#include "game_run.h"

namespace {

using namespace shelltest;
using worlddata::Position;

constexpr long kMenuUp = 100;
constexpr long kOptionsUp = kMenuUp + 300;
constexpr long kDumpEvery = 25;

// Areas that end a round by themselves: the tanks start on top of each
// other (nobody wins), or one tank starts on a wall and is worn down by it.
std::string crashArea(const std::string& title) { return levelText(title, {100, 100, 3}, {110, 100, 2}); }
std::string player1WinsArea(const std::string& title) {
    return levelText(title, {20, 20, 3}, {200, 100, 2}, {{200, 100}});
}
std::string player2WinsArea(const std::string& title) {
    return levelText(title, {20, 20, 3}, {200, 100, 2}, {{20, 20}});
}

class Match : public ::testing::Test {
protected:
    void SetUp() override { dir.write("BROVA.CNF", configText({1, 2, 5, 1, 2, 1, 1})); }

    // Start-up, then the rounds per match set on the options screen (from
    // 10: down by 25 to 1, then up one at a time), then S.
    long startMatch(Script& s, int rounds) {
        s.tap(3, kEnter);
        long t = kMenuUp;
        if (rounds != 10) {
            s.tap(t, kO);
            t = kOptionsUp;
            s.click(t, 83, 28, false, 10);
            t += 40;
            for (int i = 1; i < rounds; ++i, t += 40) s.click(t, 83, 24, true, 10);
            s.tap(t, kEsc, 12);
            t += 300;
        }
        s.tap(t, kS);
        return t;
    }
    // A dump every kDumpEvery retraces over [from, to).
    void dumpAlong(Script& s, long from, long to) {
        for (long t = from; t < to; t += kDumpEvery) s.dump(t, "at" + std::to_string(t) + ".png");
    }
    // The first dump in [from, to) that passes the check.
    template <typename Check>
    std::optional<long> find(long from, long to, Check check) const {
        for (long t = from; t < to; t += kDumpEvery) {
            const Image img = readPng(dir.file("at" + std::to_string(t) + ".png"));
            if (img.ok() && check(img)) return t;
        }
        return std::nullopt;
    }
    // Where a round's result screen shows, after `from`.
    std::optional<long> resultScreen(long from, long to, const std::string& header, int p1Wins,
                                     int p2Wins) const {
        const FontFile font = dir.font();
        return find(from, to, [&](const Image& img) {
            return lineCheck(img, font, header, kit::kCentreX, 95, dir.nearest(6, 45, 1, 54)) == "" &&
                   lineCheck(img, font, "PLAYER 1 SCORE: " + std::to_string(p1Wins), kit::kCentreX,
                             120, dir.nearest(6, 63, 10, 10)) == "" &&
                   lineCheck(img, font, "SHOOTING SCORE:  0", kit::kCentreX, 135,
                             dir.nearest(6, 63, 30, 30)) == "" &&
                   lineCheck(img, font, "PLAYER 2 SCORE: " + std::to_string(p2Wins), kit::kCentreX,
                             150, dir.nearest(6, 63, 10, 10)) == "" &&
                   lineCheck(img, font, "SHOOTING SCORE:  0", kit::kCentreX, 165,
                             dir.nearest(6, 63, 30, 30)) == "";
        });
    }
    std::optional<long> entering(long from, long to, const std::string& title,
                                 const FontFile& font) const {
        return find(from, to, [&](const Image& img) {
            return lineCheck(img, font, "Now Entering " + title, kit::kCentreX, 95,
                             dir.nearest(6, 63, 63, 63)) == "";
        });
    }
    // The standings of a match with these totals, kills all 0.
    std::optional<long> standings(long from, long to, int p1Wins, int p2Wins,
                                  const std::string& outcome) const {
        const FontFile font = dir.font();
        auto c = [&](int r, int g, int b) { return dir.nearest(6, r, g, b); };
        return find(from, to, [&](const Image& img) {
            const std::string lines[] = {
                lineCheck(img, font, "Final Standings", kit::kCentreX, 10, c(0, 63, 0)),
                textCheck(img, font, "Player 1", 40, 25, c(54, 54, 54), 0, 25, 200, 32),
                textCheck(img, font, "Player 2", 220, 25, c(54, 54, 54), 201, 25, 319, 32),
                textCheck(img, font, "Wins: " + std::to_string(p1Wins), 40, 45, c(10, 14, 54), 0,
                          45, 200, 52),
                textCheck(img, font, "Wins: " + std::to_string(p2Wins), 220, 45, c(10, 14, 54), 201,
                          45, 319, 52),
                textCheck(img, font, "Object Kill: 0", 40, 55, c(10, 14, 54), 0, 55, 200, 62),
                textCheck(img, font, "Object Kill: 0", 220, 55, c(10, 14, 54), 201, 55, 319, 62),
                lineCheck(img, font, outcome, kit::kCentreX, 100, c(63, 30, 30)),
            };
            for (const std::string& l : lines)
                if (!l.empty()) return false;
            return true;
        });
    }

    GameDir dir;
};

TEST_F(Match, ThreeRoundsInOrderToTheStandingsAndBackToTheMenu) {
    dir.write("BROVA.WLD", worldOfLevels({crashArea("CRASH"), player1WinsArea("WALL TWO"),
                                          player2WinsArea("WALL ONE")}));
    Script s;
    const long start = startMatch(s, 3);
    const long end = start + 3600;
    dumpAlong(s, start, end);
    // The standings wait for a key; then the menu, LOG OFF and YES.
    s.tap(end, kSpace).dump(end + 300, "menu.png").tap(end + 310, kL).tap(end + 500, kY);
    const RunResult r = dir.run(s, end + 800);
    EXPECT_EQ(r.status, 0) << r.err;

    // The areas come in order; the options screen loaded the title font.
    const FontFile font = dir.font();
    const auto area1 = entering(start, end, "CRASH", font);
    ASSERT_TRUE(area1);
    const auto result1 = resultScreen(*area1, end, "NOBODY WINS ROUND 1", 0, 0);
    ASSERT_TRUE(result1);
    const auto area2 = entering(*result1, end, "WALL TWO", font);
    ASSERT_TRUE(area2);
    const auto result2 = resultScreen(*area2, end, "PLAYER 1 WINS ROUND 2", 1, 0);
    ASSERT_TRUE(result2);
    const auto area3 = entering(*result2, end, "WALL ONE", font);
    ASSERT_TRUE(area3);
    const auto result3 = resultScreen(*area3, end, "PLAYER 2 WINS ROUND 3", 1, 1);
    ASSERT_TRUE(result3);
    // A result screen stays 300 retraces, no key needed.
    EXPECT_FALSE(resultScreen(*result1 + 325, *result1 + 326, "NOBODY WINS ROUND 1", 0, 0));
    const auto final = standings(*result3, end, 1, 1, "A Tie");
    ASSERT_TRUE(final);
    EXPECT_LT(*final, end - 100);  // the space bar came while it waited

    EXPECT_EQ(differences(readPng(dir.file("menu.png")), dir.picture(0), 50, 75), 0);
    EXPECT_EQ(dir.emptyFiles(), std::vector<std::string>{});
}

TEST_F(Match, EscapeAbandonsTheMatchAtOnce) {
    dir.write("BROVA.WLD", worldText(3));
    Script s;
    const long start = startMatch(s, 10);
    // Round 1 has begun once its title has been shown.
    s.tap(start + 400, kEsc);
    dumpAlong(s, start, start + 800);
    const RunResult r = dir.run(s, start + 800);
    EXPECT_EQ(r.status, 3) << r.err;  // the standings wait for a key
    // The first round's title in the start-up font: nothing loaded another yet.
    ASSERT_TRUE(entering(start, start + 400, "AREA 1 FIELD", FontFile::of(kit::systemFont())) ||
                entering(start, start + 400, "AREA 2 FIELD", FontFile::of(kit::systemFont())) ||
                entering(start, start + 400, "AREA 3 FIELD", FontFile::of(kit::systemFont())));
    const FontFile font = dir.font();
    EXPECT_FALSE(find(start, start + 800, [&](const Image& img) {  // no result screen
        for (const char* header : {"NOBODY WINS ROUND 1", "PLAYER 1 WINS ROUND 1", "PLAYER 2 WINS ROUND 1"})
            if (lineCheck(img, font, header, kit::kCentreX, 95, dir.nearest(6, 45, 1, 54)) == "")
                return true;
        return false;
    }));
    EXPECT_TRUE(standings(start + 400, start + 800, 0, 0, "A Tie"));
}

TEST_F(Match, AMissingFontIsReportedWhereItCanBeRead) {
    // Over the white playfield the report is drawn on a box of the
    // palette's black, in its red.
    dir.remove("HITECH.FNT");
    Script s;
    const long start = startMatch(s, 10);
    s.tap(start + 400, kEsc);
    dumpAlong(s, start + 400, start + 600);
    const RunResult r = dir.run(s, start + 600);
    EXPECT_EQ(r.status, 3) << r.err;
    // In the font the status strip loaded last.
    const FontFile font{dir.read("F6x6.FNT")};
    const int width = font.width("MISSING A FONT FILE");
    EXPECT_TRUE(find(start + 400, start + 600, [&](const Image& img) {
        return textCheck(img, font, "MISSING A FONT FILE", 1, 1, dir.nearest(6, 63, 0, 0), 0, 0,
                         width + 1, font.height() + 1) == "" &&
               img.count(dir.nearest(6, 0, 0, 0), 0, 0, width + 1, font.height() + 1) >
                   (width + 2) * (font.height() + 2) / 2;
    }));
}

TEST_F(Match, AreaMissingFromTheWorldEndsTheMatchWithItsScores) {
    // The first line promises three areas; only one is there.
    std::string world = worldOfLevels({player1WinsArea("ONLY")});
    world[0] = '3';
    dir.write("BROVA.WLD", world);
    Script s;
    const long start = startMatch(s, 3);
    dumpAlong(s, start, start + 2000);
    const RunResult r = dir.run(s, start + 2000);
    EXPECT_EQ(r.status, 3) << r.err;
    const auto result1 = resultScreen(start, start + 2000, "PLAYER 1 WINS ROUND 1", 1, 0);
    ASSERT_TRUE(result1);
    const FontFile font = dir.font();
    const auto message = find(*result1, start + 2000, [&](const Image& img) {
        return lineCheck(img, font, "AREA 2 IS NOT IN BROVA.WLD", kit::kCentreX, 90,
                         dir.nearest(6, 63, 0, 0)) == "";
    });
    ASSERT_TRUE(message);
    EXPECT_TRUE(standings(*message, start + 2000, 1, 0, "Player 1 Wins"));
}

TEST_F(Match, AreaEndingEarlyEndsTheMatch) {
    std::string cut = player1WinsArea("CUT");
    cut.resize(cut.find("WALLS"));  // ends inside the walls' count line
    std::string world = worldOfLevels({cut});
    world = world.substr(0, world.find("END AREA"));
    dir.write("BROVA.WLD", world);
    Script s;
    const long start = startMatch(s, 1);
    dumpAlong(s, start, start + 1000);
    const RunResult r = dir.run(s, start + 1000);
    EXPECT_EQ(r.status, 3) << r.err;
    const FontFile font = dir.font();
    const auto message = find(start, start + 1000, [&](const Image& img) {
        return lineCheck(img, font, "AREA 1 OF BROVA.WLD ENDS EARLY", kit::kCentreX, 90,
                         dir.nearest(6, 63, 0, 0)) == "";
    });
    ASSERT_TRUE(message);
    EXPECT_TRUE(standings(*message, start + 1000, 0, 0, "A Tie"));
}

TEST_F(Match, OnlyTheFirstFiftyObjectsOfAKindAreUsed) {
    // 55 trees: the five beyond the tables' room all stand at (10, 10).
    std::string world = worldText(1, 55);
    // Player 2 starts on a wall so the round ends by itself.
    const std::string lastLines = "200\r\n100\r\n2\r\nEND AREA 1\r\n";
    world.replace(world.find("0             WALLS"), 19, "1             WALLS\r\n200\r\n100");
    world.replace(world.rfind("280\r\n140\r\n2\r\nEND AREA 1\r\n"), lastLines.size() + 0, lastLines);
    dir.write("BROVA.WLD", world);
    Script s;
    const long start = startMatch(s, 1);
    dumpAlong(s, start, start + 1500);
    const RunResult r = dir.run(s, start + 1500);
    EXPECT_EQ(r.status, 3) << r.err;
    // The round was read right to its end: player 2 on the wall loses it.
    const auto result = resultScreen(start, start + 1500, "PLAYER 1 WINS ROUND 1", 1, 0);
    ASSERT_TRUE(result);
    // While player 2's tank blows up the playfield shows, white where the
    // extra trees would stand.
    const Rgb white = dir.nearest(6, 63, 63, 63);
    const auto battle = find(start, *result, [&](const Image& img) {
        return img.count(white, 0, 0, 319, 179) > 20000;
    });
    ASSERT_TRUE(battle);
    const Image field = readPng(dir.file("at" + std::to_string(*battle) + ".png"));
    EXPECT_EQ(field.count(white, 10, 10, 52, 19), 43 * 10);
    EXPECT_LT(field.count(white, 60, 20, 102, 39), 43 * 20);  // the first tree does stand
}

}  // namespace

// Two games in one folder (both sides of a network match on one machine)
// taking screenshots at the same moments keep every picture: a number is
// taken by putting the file in place only where none is.
TEST_F(Match, TwoGamesInOneFolderKeepEveryScreenshot) {
    dir.write("BROVA.WLD", worldText(3));
    constexpr int kShots = 40;
    Script s;
    const long start = startMatch(s, 10) + 200;
    for (int i = 0; i < kShots; ++i) s.key(start + 12 * i, 55, true).key(start + 12 * i + 6, 55, false);
    const long end = start + 12 * kShots + 100;
    dir.write("shots.script", s.text());
    const std::string game = std::string(BROVA_GAME_DIR) + "/px_brova";
    // The pictures the games keep: one game alone, then two at once.
    auto play = [&](int count) {
        std::vector<pid_t> games(count);
        for (pid_t& pid : games) {
            pid = fork();
            if (pid == 0) {
                if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
                    !freopen("/dev/null", "r", stdin))
                    _exit(126);
                setenv("BROVA_SOUNDFONT", "stand-in.sf2", 1);  // the start-up as the other tests have it
                execl(game.c_str(), game.c_str(), "--headless", "--script", "shots.script", "--max-ticks",
                      std::to_string(end).c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        for (pid_t pid : games) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        }
        std::set<std::string> kept;
        for (int n = 1; n <= 2 * kShots + 5; ++n) {
            const std::string name = "SHOT" + std::to_string(n) + ".BMP";
            if (!dir.exists(name)) continue;
            EXPECT_EQ(dir.read(name).size(), 65078u) << name;
            kept.insert(name);
            std::filesystem::remove(dir.file(name));
        }
        return kept.size();
    };
    const std::size_t alone = play(1);
    EXPECT_GE(alone, kShots / 2u);  // (a press during an explosion is not a screenshot)
    EXPECT_EQ(play(2), 2 * alone);
}

// Pause and screenshot act once per press, however long the key is held,
// and say so over the picture: "PAUSED" while paused, the screenshot's name
// for about a second; neither is part of the screenshot.
TEST_F(Match, PauseAndScreenshotActOncePerPressAndSaySo) {
    dir.write("BROVA.WLD", worldText(3));
    Script s;
    const long start = startMatch(s, 10);
    const long p = start + 400;
    s.key(p, 25, true).key(p + 30, 25, false);  // P held for 30 retraces
    s.dump(p + 20, "held.png").dump(p + 70, "paused.png").dump(p + 140, "still.png");
    s.tap(p + 150, kSpace);
    s.dump(p + 160, "resumed.png");
    const long shot = p + 250;
    s.key(shot, 55, true).key(shot + 50, 55, false);  // keypad * held for 50
    s.dump(shot + 10, "saved.png").dump(shot + 120, "later.png");
    s.tap(shot + 200, kEsc);
    const RunResult r = dir.run(s, shot + 400);
    EXPECT_EQ(r.status, 3) << r.err;  // the standings wait for a key

    // The notice: a black band with white text at the top, over the white
    // playfield, where nothing of the area lies.
    auto notice = [&](const std::string& file) {
        const Image img = readPng(dir.file(file));
        return img.ok() && img.count(Rgb{0, 0, 0}, 100, 1, 219, 11) > 300 &&
               img.count(Rgb{255, 255, 255}, 100, 3, 219, 10) > 20;
    };
    EXPECT_TRUE(notice("held.png"));
    EXPECT_TRUE(notice("paused.png"));
    EXPECT_TRUE(notice("still.png"));
    EXPECT_FALSE(notice("resumed.png"));
    // Nothing moves while paused.
    EXPECT_EQ(differences(readPng(dir.file("paused.png")), readPng(dir.file("still.png"))), 0);
    EXPECT_TRUE(notice("saved.png"));
    EXPECT_FALSE(notice("later.png"));

    EXPECT_TRUE(dir.exists("SHOT1.BMP"));
    EXPECT_FALSE(dir.exists("SHOT2.BMP"));
    // The picture saved is the game's own screen: white where the notice was.
    const std::string bmp = dir.read("SHOT1.BMP");
    ASSERT_EQ(bmp.size(), 65078u);
    int black = 0;
    for (int y = 1; y <= 11; ++y)
        for (int x = 100; x <= 219; ++x) {
            const auto index = static_cast<uint8_t>(bmp[1078 + (199 - y) * 320 + x]);
            const auto* entry = reinterpret_cast<const uint8_t*>(bmp.data() + 54 + 4 * index);
            black += entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
        }
    EXPECT_EQ(black, 0);
}
