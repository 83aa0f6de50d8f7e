/*
 * Checks how programArguments turns a program and a parameter string into an argument vector: it
 * splits on blanks outside quotes and puts the event text in place of each "$$$", always inside a
 * single argument. It also checks the command line limit, which keeps the text out rather than cut
 * off any argument. The launch tests run the ARGV_DUMP helper, which writes the arguments it
 * received to a file. They poll for that file with waitFor and use /proc to check that started
 * programs are reaped. Failures return false with a Windows-1250 reason text.
 */
#include "platform/program_start.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "text/charset.h"

using vrx::platform::commandArguments;
using vrx::platform::kMaxCommandLine;
using vrx::platform::programArguments;
using vrx::platform::startDetached;
using vrx::platform::startProgram;
using Args = std::vector<std::string>;

namespace {

// Polls every 5 ms until pred holds. It returns false once the limit (20 s by default) has passed,
// so callers can ASSERT on it.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A process keeps its /proc entry until it is reaped, so an unreaped zombie still counts as
// present.
bool processGone(pid_t pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// The arguments argv_dump wrote: each ends with a zero byte.
Args readDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Args args;
    size_t start = 0;
    // Splits on zero bytes; any bytes after the last zero are dropped.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

}  // namespace

// Worked cases: "$$ $$$$" with "T" gives "$$", which is too short to replace, and "T$", where the
// first three dollars are replaced. A backslash never escapes a quote: `\"` keeps the backslash
// and opens an empty quoted run. An unclosed quote runs to the end, and an empty text still yields
// an empty argument.
TEST(ProgramArguments, SplittingAndReplacement) {
    struct Case {
        const char* program;
        const char* parameters;
        const char* text;
        Args expected;
    } cases[] = {
        {"prog", "/m $$$ /t $$$", "ZONA 3", {"prog", "/m", "ZONA 3", "/t", "ZONA 3"}},
        {"prog", "", "x", {"prog"}},
        {"prog", "a  b\tc ", "", {"prog", "a", "b", "c"}},
        {"\"/opt/my app/run\"", "--x", "", {"/opt/my app/run", "--x"}},
        {"prog -v", "$$$", "t", {"prog", "-v", "t"}},
        {"prog", "\"two words\" one", "", {"prog", "two words", "one"}},
        {"prog", "a\"b c\"d", "", {"prog", "ab cd"}},
        {"prog", "\"\" x", "", {"prog", "", "x"}},
        {"prog", "--msg=\"$$$ end\"", "EV", {"prog", "--msg=EV end"}},
        {"prog", "x$$$y", "A B", {"prog", "xA By"}},
        // The event text is one argument however it looks.
        {"prog", "$$$", "; rm -rf ~", {"prog", "; rm -rf ~"}},
        {"prog", "$$$", "$(touch x) `id` | cat > y", {"prog", "$(touch x) `id` | cat > y"}},
        {"prog", "$$$ z", "say \"hi\" now", {"prog", "say \"hi\" now", "z"}},
        {"prog", "\"$$$\"", "a\" b", {"prog", "a\" b"}},
        {"prog", "$$$", "tab\there", {"prog", "tab\there"}},
        {"prog", "$$$", "", {"prog", ""}},
        {"prog", "$$ $$$$", "T", {"prog", "$$", "T$"}},
        {"prog", "$$$$$$", "ab", {"prog", "abab"}},
        {"C:\\Apps\\x.exe", "a\\b \\\"", "", {"C:\\Apps\\x.exe", "a\\b", "\\"}},
        {"prog", "\"unclosed quote", "", {"prog", "unclosed quote"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(programArguments(c.program, c.parameters, c.text), c.expected)
            << c.program << " | " << c.parameters << " | " << c.text;
    }
    // commandArguments splits the same way but replaces nothing, so "$$$" stays an argument.
    EXPECT_EQ(commandArguments("prog", "$$$ \"a b\""), (Args{"prog", "$$$", "a b"}));
}

TEST(ProgramArguments, CommandLineLimit) {
    // "p" and a space leave 2045 characters for the parameters.
    std::string t1000(1000, 'x'), t1100(1100, 'y'), t3000(3000, 'z');
    // Two texts of 1000 plus a blank take 2001 of the 2045 characters, so both fit.
    EXPECT_EQ(programArguments("p", "$$$ $$$", t1000), (Args{"p", t1000, t1000}));
    // The second text no longer fits: it and every later "$$$" stay as written.
    EXPECT_EQ(programArguments("p", "$$$ $$$ $$$", t1100), (Args{"p", t1100, "$$$", "$$$"}));
    EXPECT_EQ(programArguments("p", "$$$ x", t3000), (Args{"p", "$$$", "x"}));
    // Exactly at the limit.
    std::string t2045(2045, 'w');
    EXPECT_EQ(programArguments("p", "$$$", t2045), (Args{"p", t2045}));
    std::string t2046(2046, 'w');
    EXPECT_EQ(programArguments("p", "$$$", t2046), (Args{"p", "$$$"}));
    // The line is cut at 2047 characters.
    EXPECT_EQ(programArguments("p", std::string(3000, 'a'), ""), (Args{"p", std::string(2045, 'a')}));
    // A line too long as written gets no text, so the cut falls where it would without one.
    EXPECT_EQ(programArguments("p", "$$$ " + std::string(3000, 'b'), "TEXT"),
              (Args{"p", "$$$", std::string(2047 - 2 - 4, 'b')}));
    // Whatever is cut, the summed argument lengths stay within kMaxCommandLine.
    size_t total = 0;
    for (const auto& a : programArguments("prog", std::string(5000, 'c') + " $$$", "T")) total += a.size();
    EXPECT_LE(total, kMaxCommandLine);
}

// With "$$$ out.txt", the line is 2 + n + 8 characters for " out.txt". At n = 2037 that is exactly
// 2047; from 2038 the text stays out, and "out.txt" is kept in every case.
TEST(ProgramArguments, EventTextNeverChangesTheArgumentCount) {
    // A text that fits only without the arguments after it stays out: they are never cut off.
    for (size_t n : {0u, 1u, 2000u, 2037u, 2038u, 2040u, 2044u, 2045u, 3000u}) {
        const Args args = programArguments("p", "$$$ out.txt", std::string(n, 't'));
        ASSERT_EQ(args.size(), 3u) << n;
        EXPECT_EQ(args[2], "out.txt") << n;
    }
    EXPECT_EQ(programArguments("p", "$$$ out.txt", std::string(2037, 't')),
              (Args{"p", std::string(2037, 't'), "out.txt"}));
    EXPECT_EQ(programArguments("p", "$$$ out.txt", std::string(2038, 't')), (Args{"p", "$$$", "out.txt"}));

    // For each parameter string, the argument count with text "x" is the reference. No text
    // changes it, whether empty, containing quotes and blanks, or too long to fit.
    const std::string params[] = {"$$$ $$$ \"\" x", "/m \"$$$ a\" $$$b c", std::string(120, '$') + "ea$$$b \"\" x",
                                  "$$$ " + std::string(2030, 'b') + " y", std::string(2040, 'c') + " $$$ z"};
    const std::string texts[] = {"", "x", "a b \" c", std::string(700, 'T'), std::string(2100, 'T')};
    for (const std::string& p : params) {
        const size_t expected = programArguments("prog", p, "x").size();
        for (const std::string& t : texts)
            EXPECT_EQ(programArguments("prog", p, t).size(), expected) << p.substr(0, 40) << " | " << t.size();
    }
}

// Runs in a temporary folder, so out.bin and any stray files land there. The dump holds the
// arguments after the output path: the text arrives converted from Windows-1250 to UTF-8 as one
// literal argument. None of the marker files appear, which shows no shell interpreted the text.
TEST(ProgramStart, EventTextArrivesAsOneLiteralArgument) {
    vrx::test::TempDir dir;
    vrx::test::ChangeDir cd(dir.path());
    // Windows-1250 "ZÓNA Č" with the shell's special characters around it.
    std::string text = "; rm -rf ~ ; touch pwned1 $(touch pwned2) `touch pwned3` | tee pwned4 & Z\xD3NA \xC8";
    ASSERT_TRUE(startProgram(ARGV_DUMP, "out.bin /m $$$ /t", text));
    ASSERT_TRUE(waitFor([] { return std::filesystem::exists("out.bin"); }));
    Args got = readDump("out.bin");
    std::string utf8 = "; rm -rf ~ ; touch pwned1 $(touch pwned2) `touch pwned3` | tee pwned4 & Z\u00d3NA \u010c";
    EXPECT_EQ(got, (Args{"/m", utf8, "/t"}));
    for (const char* f : {"pwned1", "pwned2", "pwned3", "pwned4"}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// A blank program fails even though the parameters start with "prog". A missing path or a name not
// on PATH fails too. startDetached gives -1 for an empty vector or an empty program name.
TEST(ProgramStart, FailuresStartNothing) {
    EXPECT_FALSE(startProgram("", "$$$", "x"));
    EXPECT_FALSE(startProgram("   ", "prog $$$", "x"));  // the parameters never become the program
    EXPECT_FALSE(startProgram("/nonexistent/vrx-program", "", "x"));
    EXPECT_FALSE(startProgram("vrx-no-such-program-on-path", "", "x"));
    EXPECT_EQ(startDetached({}), -1);
    EXPECT_EQ(startDetached({""}), -1);
}

// startDetached returns the pid while the program still runs. After the kill, or after ARGV_DUMP
// exits on its own, the /proc entry must vanish; that needs the child reaped without the test
// waiting for it.
TEST(ProgramStart, NotWaitedForAndReaped) {
    // The call returns while the program runs; once the program ends nothing of it remains.
    pid_t pid = startDetached({"sleep", "30"});
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processGone(pid));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(waitFor([pid] { return processGone(pid); })) << "child " << pid << " left as a zombie";

    vrx::test::TempDir dir;
    std::string out = dir.file("done.bin");
    pid = startDetached({ARGV_DUMP, out, "x"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
    EXPECT_TRUE(waitFor([pid] { return processGone(pid); })) << "child " << pid << " left as a zombie";
}

TEST(ProgramStart, AProgramThatCannotStartIsNamedWithTheReason) {
    vrx::test::TempDir dir;
    // The script gets only owner read and write, so it exists but cannot be executed.
    const std::string plain = dir.file("not-executable.sh");
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string folder = dir.path();
    struct Case {
        std::string program;
        const char* reason;  // UTF-8
    } cases[] = {
        {"/nonexistent/vrx-program", "program nebyl nalezen"},
        {"vrx-no-such-program-on-path", "program nebyl nalezen"},
        {plain, "soubor není spustitelný"},
        {folder, "je to adresář"},
    };
    for (const auto& c : cases) {
        std::string failure;
        EXPECT_FALSE(startProgram(c.program, "--x $$$", "UDALOST", &failure)) << c.program;
        // The failure text is Windows-1250, so it is converted before being compared with the
        // UTF-8 reason. It names the program as given.
        EXPECT_EQ(vrx::text::cp1250ToUtf8(failure), "Program " + c.program + " nelze spustit: " + c.reason);
        failure.clear();
        EXPECT_FALSE(vrx::platform::startCommand(c.program, "--x", &failure)) << c.program;
        EXPECT_FALSE(failure.empty()) << c.program;
    }
    // An empty program is no failure: nothing is said.
    std::string failure;
    // A blank program still returns false, but it leaves the failure text empty.
    EXPECT_FALSE(startProgram("  ", "", "x", &failure));
    EXPECT_TRUE(failure.empty());
}
