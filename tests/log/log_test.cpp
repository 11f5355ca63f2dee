#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace mill::log {
namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path freshFolder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

TEST(Log, CaptureCollectsLinesAndRestoresTheSink) {
    std::vector<std::string> outer;
    setSink([&](Level, std::string_view line) { outer.emplace_back(line); });
    {
        Capture capture;
        info("first");
        error("second");
        debug("third");
        ASSERT_EQ(capture.lines().size(), 3u);
        EXPECT_EQ(capture.lines()[1].level, Level::Error);
        EXPECT_TRUE(capture.contains("sec"));
        EXPECT_FALSE(capture.contains("first"));  // at info level, not error
        EXPECT_TRUE(capture.contains("first", Level::Info));
        EXPECT_TRUE(capture.contains("third", Level::Debug)) << "tests see every level";
    }
    info("after");
    setSink({});
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
}

// What a line may hold, whoever writes it.
TEST(Log, LinesAreCleanedBeforeAnySinkSeesThem) {
    hideSecret("0123456789abcdef0123456789abcdef");
    hideSecret("IdentityUser\nchosen-password");  // each line of a stored value is one secret
    hideSecret("short");                          // too short to mask
    const std::string longName(5000, 'x');
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    const std::vector<Case> cases{
        {"plain", "Socket connected.", "Socket connected."},
        {"a forged second line", "name Ann\nERROR forged", "name Ann\\nERROR forged"},
        {"carriage return, tab, escape", "a\rb\tc\x1b[31m", "a\\rb\\tc\\x1b[31m"},
        {"a mail address", "Email = di@example.com, linked", "Email = <mail>, linked"},
        {"two addresses", "a.b+c@x.org to d@y", "<mail> to <mail>"},
        {"a lone at sign", "@ 3 o'clock @", "@ 3 o'clock @"},
        {"the device id", "signed in as 0123456789abcdef0123456789abcdef.", "signed in as <secret>."},
        {"a password", "password chosen-password typed", "password <secret> typed"},
        {"a short value is left", "short", "short"},
        {"a signed token", "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl end", "token <token> end"},
        {"not a token", "eyJ", "eyJ"},
        {"UTF-8 stays", "\u266A  Sound", "\u266A  Sound"},
        {"a long line is cut", longName,
         std::string(kMaxLine, 'x') + "…(" + std::to_string(5000 - kMaxLine) + " more bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        error(c.written);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].text, c.read);
    }
}

TEST(Log, ClipCutsAtACharacterBoundaryAndSaysHowMuch) {
    EXPECT_EQ(clip("abc", 3), "abc");
    EXPECT_EQ(clip("abcdef", 3), "abc…(3 more bytes)");
    EXPECT_EQ(clip("a\u266A", 2), "a…(3 more bytes)") << "the note does not split a character";
}

// A failure repeated every frame (a text that cannot be drawn) is one line per cause.
TEST(Log, OnceWritesEachCauseOnce) {
    Capture capture;
    for (int frame = 0; frame < 100; ++frame) {
        once(Level::Error, "render: too wide", "Text \"a\" not rendered: too wide");
        once(Level::Error, "render: no font", "Text \"b\" not rendered: no font");
    }
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[1].text, "Text \"b\" not rendered: no font");
    Capture next;  // a new capture forgets the causes met before it
    once(Level::Error, "render: too wide", "again");
    EXPECT_EQ(next.lines().size(), 1u);
}

TEST(Log, FormatStampsTheTimeInUtcAndNamesTheLevel) {
    const auto at = std::chrono::sys_days{std::chrono::year{2027} / 1 / 2} + std::chrono::hours{3} +
                    std::chrono::minutes{4} + std::chrono::seconds{5} + std::chrono::milliseconds{67};
    EXPECT_EQ(format(Level::Info, "text", at), "2027-01-02T03:04:05.067Z INFO text");
    EXPECT_EQ(format(Level::Warning, "w", at), "2027-01-02T03:04:05.067Z WARN w");
    EXPECT_EQ(format(Level::Debug, "d", at), "2027-01-02T03:04:05.067Z DEBUG d");
    EXPECT_EQ(format(Level::Error, "e", at), "2027-01-02T03:04:05.067Z ERROR e");
}

// The file: stamped whole lines above the threshold, the previous run beside it, its size bounded.
TEST(LogFile, KeepsThePreviousRunAndStaysBounded) {
    const auto folder = freshFolder("mill_log_file_test");
    const auto path = folder / "mill.log";
    const auto kept = folder / "mill.log.1";
    std::ofstream(path) << "INFO a line of the previous run, its break lost";

    ASSERT_TRUE(installFile(path, 2000));
    info("starting");
    debug("detail, not written by default");
    error("a line at error level");
    EXPECT_EQ(fileText(kept), "INFO a line of the previous run, its break lost") << "the previous run is kept";
    const std::string first = fileText(path);
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z INFO starting\n)"
                             R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ERROR a line at error level\n)");
    EXPECT_TRUE(std::regex_match(first, stamped)) << first;

    for (int i = 0; i < 200; ++i) info("line " + std::to_string(i) + std::string(40, '.'));
    setSink({});
    EXPECT_LE(std::filesystem::file_size(path), 2000u);
    EXPECT_LE(std::filesystem::file_size(kept), 2000u);
    EXPECT_NE(fileText(path).find("line 199"), std::string::npos) << "the latest lines are in the file";
    EXPECT_NE(fileText(path).find("The log continues from mill.log.1"), std::string::npos);
    EXPECT_EQ(fileText(path).back(), '\n');
}

TEST(LogFile, TheThresholdAdmitsDebugLines) {
    const auto path = freshFolder("mill_log_threshold_test") / "mill.log";
    ASSERT_TRUE(installFile(path));
    setThreshold(Level::Debug);
    debug("detail");
    setThreshold(Level::Info);
    debug("hidden");
    setSink({});
    EXPECT_NE(fileText(path).find("DEBUG detail"), std::string::npos);
    EXPECT_EQ(fileText(path).find("hidden"), std::string::npos);
}

}  // namespace mill::log
