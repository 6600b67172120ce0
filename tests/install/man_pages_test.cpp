// The manual pages say what --help says: every option of a program's --help
// is on its page and the page names no option the program does not take.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "editor_harness.h"
#include "installed.h"

namespace {

namespace fs = std::filesystem;

// The options ("--name") a text names.
std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> options;
    static const std::regex option("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        options.insert(it->str());
    return options;
}

// The page's text without the roff escapes of fonts and dashes.
std::string plainText(std::string page) {
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\f\\,|\\/|\\,|\\&)"), "");
    return std::regex_replace(page, std::regex(R"(\\-)"), "-");
}

TEST(ManualPages, NameEveryOptionOfHelpAndNoOther) {
    if (!fs::is_directory(BROVA_MAN_DIR)) GTEST_SKIP() << "no manual pages (help2man missing)";
    struct Case {
        std::string program, folder;
    };
    const Case cases[] = {
        {"px_brova", BROVA_GAME_DIR},
        {"mapforge", BROVA_GAME_DIR},
        {"brova-setup", BROVA_GAME_DIR},
        {"brova-world", BROVA_BIN_DIR},
        {"brova-relay", BROVA_BIN_DIR},
    };
    editortest::TempDir dir;
    for (const Case& c : cases) {
        const shelltest::RunResult help =
            shelltest::runProgram(dir.path(), c.folder + "/" + c.program, {"--help"});
        ASSERT_EQ(help.status, 0) << c.program;
        const std::string page =
            plainText(editortest::readWhole(std::string(BROVA_MAN_DIR) + "/" + c.program + ".6"));
        ASSERT_FALSE(page.empty()) << c.program;
        EXPECT_EQ(optionsIn(page), optionsIn(help.out)) << c.program;
        EXPECT_GE(optionsIn(help.out).size(), 1u) << c.program;
    }
}

// Every page has the sections a reader looks for: a synopsis in the
// command's own name (the usage line of --help may spell it otherwise), a
// description with the options, and the environment the program reads.
TEST(ManualPages, HaveSynopsisDescriptionOptionsAndEnvironment) {
    if (!fs::is_directory(BROVA_MAN_DIR)) GTEST_SKIP() << "no manual pages (help2man missing)";
    struct Case {
        std::string program;
        std::vector<std::string> environment;  // variables the ENVIRONMENT section names
    };
    const Case cases[] = {
        {"px_brova", {"BROVA_SOUNDFONT", "XDG_DATA_HOME", "HOME", "SDL_VIDEODRIVER"}},
        {"mapforge", {"BROVA_SOUNDFONT", "XDG_DATA_HOME", "HOME", "SDL_VIDEODRIVER"}},
        {"brova-setup", {"XDG_DATA_HOME", "HOME"}},
        {"brova-world", {}},
        {"brova-relay", {}},
    };
    for (const Case& c : cases) {
        const std::string page =
            plainText(editortest::readWhole(std::string(BROVA_MAN_DIR) + "/" + c.program + ".6"));
        // The text of section `name`, up to the next section.
        auto section = [&](const std::string& name) -> std::string {
            const std::size_t at = page.find("\n.SH " + name + "\n");
            if (at == std::string::npos) return "";
            const std::size_t from = at + name.size() + 6;
            return page.substr(from, page.find("\n.SH ", from) - from);
        };
        const std::string synopsis = section("SYNOPSIS");
        EXPECT_NE(synopsis.find(".B " + c.program), std::string::npos) << c.program << ":\n" << synopsis;
        EXPECT_NE(section("DESCRIPTION").find("--help"), std::string::npos) << c.program;
        const std::string environment = section("ENVIRONMENT");
        EXPECT_NE(environment, "") << c.program;
        for (const std::string& variable : c.environment)
            EXPECT_NE(environment.find(variable), std::string::npos) << c.program << ": " << variable;
    }
}

}  // namespace
