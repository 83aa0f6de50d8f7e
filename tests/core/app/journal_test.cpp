// The collector's journal: one stamped line per message, repeats summarised.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
