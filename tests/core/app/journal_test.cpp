// The collector's journal: one stamped line per message, repeats summarised.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/journal.h"
#include "text/cz.h"

using namespace vrx;

namespace {

std::string written(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1) out.push_back(s.substr(pos, nl - pos));
    return out;
}

}  // namespace

TEST(Journal, OneStampedLinePerMessageAndRepeatsSummarised) {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    std::time_t now = 1700000000;
    {
        app::Journal j(f, "vorax-collector", [&] { return now; });
        j.show("Chyba", "Port nelze otevřít.\nZnovu za 2 s."_cz, platform::Icon::Warning);
        for (int i = 0; i < 5; ++i) j.show("Chyba", "Port nelze otevřít.\nZnovu za 2 s."_cz, platform::Icon::Warning);
        j.line("port je opět otevřen");
        // A message repeating without end is still summarised once a minute.
        for (int i = 0; i < 70; ++i) {
            now += 1;
            j.line("HISTOR zamčená");
        }
        j.line("konec");
    }
    const std::string all = written(f);
    std::fclose(f);
    const auto got = lines(all);
    ASSERT_EQ(got.size(), 7u) << all;
    for (const auto& l : got) EXPECT_EQ(l.find(" vorax-collector: "), 19u) << l;  // "YYYY-MM-DD HH:MM:SS"
    EXPECT_EQ(got[0].substr(19), " vorax-collector: Chyba: Port nelze otevřít. Znovu za 2 s.");
    EXPECT_EQ(got[1].substr(19), " vorax-collector: Chyba: Port nelze otevřít. Znovu za 2 s. (opakováno ještě 5x)");
    EXPECT_EQ(got[2].substr(19), " vorax-collector: port je opět otevřen");
    EXPECT_EQ(got[3].substr(19), " vorax-collector: HISTOR zamčená");
    EXPECT_EQ(got[4].substr(19), " vorax-collector: HISTOR zamčená (opakováno ještě 61x)");
    EXPECT_EQ(got[5].substr(19), " vorax-collector: HISTOR zamčená (opakováno ještě 8x)");
    EXPECT_EQ(got[6].substr(19), " vorax-collector: konec");
}

namespace {

// JOURNAL_STREAM as the service manager sets it for a standard error connected to the journal:
// "<device>:<inode>" of that stream.
std::string streamId(std::FILE* f) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return {};
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

class JournalStream : public ::testing::Test {
  protected:
    void TearDown() override {
        if (saved_)
            ::setenv("JOURNAL_STREAM", saved_->c_str(), 1);
        else
            ::unsetenv("JOURNAL_STREAM");
    }
    void SetUp() override {
        if (const char* s = std::getenv("JOURNAL_STREAM")) saved_ = s;
    }
    std::optional<std::string> saved_;
};

}  // namespace

// Into the journal each line carries its priority as sd-daemon's prefix and no time stamp or program
// name of its own (the journal adds both), so that "journalctl -p err" finds the errors.
TEST_F(JournalStream, LinesCarryTheirPriorityAndNoSecondStamp) {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    ::setenv("JOURNAL_STREAM", streamId(f).c_str(), 1);
    {
        app::Journal j(f, "vorax-collector", [] { return std::time_t(1700000000); });
        j.show("Chyba", "Port nelze otevřít."_cz, platform::Icon::Warning);
        j.show("Chyba", "Port nelze otevřít."_cz, platform::Icon::Warning);
        j.show("Upozornění"_cz, "Disk je téměř plný."_cz, platform::Icon::Warning);
        j.show("Informace", "Automatická záloha provedena."_cz, platform::Icon::Information);
        j.show("Dotaz", "Pokračovat?"_cz, platform::Icon::Question);
        j.show("Chyba", "Nelze vytvořit hlavní okno programu."_cz, platform::Icon::Error);
        j.line("sběr dat běží");
        j.line("sběr dat se nespustil", app::Journal::Priority::Error);
        j.line("5 událostí čeká ve frontě", app::Journal::Priority::Warning);
        j.line("konec", app::Journal::Priority::Info);
    }
    const std::string all = written(f);
    std::fclose(f);
    const std::vector<std::string> expected = {
        "<3>Chyba: Port nelze otevřít.",
        "<3>Chyba: Port nelze otevřít. (opakováno ještě 1x)",
        "<4>Upozornění: Disk je téměř plný.",
        "<6>Informace: Automatická záloha provedena.",
        "<6>Dotaz: Pokračovat?",
        "<3>Chyba: Nelze vytvořit hlavní okno programu.",
        "<6>sběr dat běží",
        "<3>sběr dat se nespustil",
        "<4>5 událostí čeká ve frontě",
        "<6>konec",
    };
    EXPECT_EQ(lines(all), expected) << all;
}

// A JOURNAL_STREAM of another stream (inherited by a program whose output was redirected to a file)
// leaves the lines stamped for a reader without the journal.
TEST_F(JournalStream, OutputElsewhereKeepsTheStampedLines) {
    std::FILE* f = std::tmpfile();
    std::FILE* other = std::tmpfile();
    ASSERT_TRUE(f && other);
    for (const std::string& value : {streamId(other), std::string("nonsense"), std::string()}) {
        ::setenv("JOURNAL_STREAM", value.c_str(), 1);
        {
            app::Journal j(f, "vorax-collector", [] { return std::time_t(1700000000); });
            j.line("sběr dat se nespustil", app::Journal::Priority::Error);
        }
    }
    const auto got = lines(written(f));
    std::fclose(f);
    std::fclose(other);
    ASSERT_EQ(got.size(), 3u);
    for (const auto& l : got) EXPECT_EQ(l.substr(19), " vorax-collector: sběr dat se nespustil") << l;
}
