// The collector watches the panel's line: the panel falls silent for longer than the rule allows,
// the alarm comes with its journal line and the actions of the rule's filter, and the line's return
// is reported. The full operating log keeps only what the panel printed.
#include <atomic>
#include <filesystem>
#include <thread>

#include "collector_station.h"
#include "panelsim.h"
#include "supervision/rules.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;

namespace {

class CollectorSupervision : public test::CollectorStation {};

TEST_F(CollectorSupervision, SilentPanelRaisesAlarmAndItsReturn) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), 8);
    const text::DateParts p = text::dayToParts(text::today());
    const std::vector<std::string> lines = panelsim::sampleLines(panelsim::Family::Galaxy, p.day, p.month, p.year);
    ASSERT_GE(lines.size(), 4u);

    // The filter whose actions the alarm sets off: a program that leaves a file behind.
    const std::string mark = dir.file("poplach");
    {
        TABFILTRY f;
        ASSERT_TRUE(f.open(0, 1, 0));
        f.clearRecord();
        setText(f.rec.Maska, "DOZOR LINKY");
        f.rec.Denik = 2;  // the full operating log
        setText(f.rec.Program, "/usr/bin/touch");
        setText(f.rec.PrgParams, mark);
        ASSERT_TRUE(f.save(1));
    }
    // No line for 3 s is an alarm (the dialog's minutes: 0,05).
    supervision::Rule rule;
    rule.kind = supervision::RuleKind::LineSilence;
    rule.name = "Linka ústředny"_cz;
    rule.limitSeconds = 3;
    rule.actionFilter = "DOZOR LINKY";
    std::string error;
    ASSERT_TRUE(supervision::storeRule(rule, error)) << text::cp1250ToUtf8(error);

    auto print = [&](size_t from, size_t count) {
        panelsim::PrintOptions opt;
        std::vector<std::string> part(lines.begin() + static_cast<long>(from),
                                      lines.begin() + static_cast<long>(from + count));
        std::atomic<bool> stop{false};
        return panelsim::printLines(pty.master(), part, opt, &stop, &pty);
    };

    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(print(0, 2), 2);
    ASSERT_TRUE(waitFor([&] { return storedCount() >= 1; }, 30000)) << journalText();
    const long before = storedCount();

    // The panel falls silent: the alarm, once, with the filter's program.
    const std::string alarm = "Upozornění: Dozor \"Linka ústředny\": stanice ";
    ASSERT_TRUE(waitFor([&] { return count(journalText(), alarm) >= 1; }, 30000)) << journalText();
    EXPECT_NE(journalText().find("nepřijala z ústředny žádný řádek 0,05 min"), std::string::npos) << journalText();
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(mark); }, 10000)) << journalText();

    // The panel prints again: the return is reported.
    ASSERT_EQ(print(2, 2), 2);
    ASSERT_TRUE(
        waitFor([&] { return journalText().find("opět přijímá řádky z ústředny") != std::string::npos; }, 30000))
        << journalText();
    EXPECT_EQ(stop(pid), 0) << journalText();

    const std::string j = journalText();
    EXPECT_EQ(count(j, alarm), 1u) << j;
    // Only the panel's lines are in the log.
    for (const auto& text : texts()) EXPECT_EQ(text.find("Dozor"), std::string::npos) << text;
    EXPECT_GE(storedCount(), before);
}

}  // namespace
