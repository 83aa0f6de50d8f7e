// What keeps the service tool from its tables at start, said in the user's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "service/service_tool.h"
#include "settings/inisoubor.h"
#include "testutil.h"
#include "text/charset.h"

using namespace vrx;

TEST(ServiceToolStart, NamesWhatIsMissingOfTheTablesDirectory) {
    test::TempDir dir;
    const std::string ini = dir.file("DEDADO.INI");
    const std::string spol = dir.path() + "/spol";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> said;  // empty: nothing to say
    } cases[] = {
        {"no settings file", [] {}, {"není soubor DEDADO.INI", dir.path(), "Dedado --directory"}},
        {"no shared directory",
         [&] { std::ofstream(ini) << "[ADRESARE]\r\nPrivTabulky=" << dir.path() << "\r\n"; },
         {"není nastaven adresář společných tabulek", "SpolTabulky", ini}},
        {"a shared directory that is not there",
         [&] { std::ofstream(ini) << "[ADRESARE]\r\nSpolTabulky=" << spol << "\r\n"; },
         {"Adresář společných tabulek " + spol, "neexistuje"}},
        {"a usable directory",
         [&] {
             std::filesystem::create_directories(spol);
             std::ofstream(ini) << "[ADRESARE]\r\nSpolTabulky=" << spol << "\r\n";
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ini);
        c.make();
        setSettingsPath(ini);
        const std::string got = text::cp1250ToUtf8(service::tablesDirectoryProblem(dir.path()));
        if (c.said.empty()) {
            EXPECT_EQ(got, "");
            continue;
        }
        for (const auto& s : c.said) EXPECT_NE(got.find(s), std::string::npos) << s << " in: " << got;
        // The user's words: no engine or alias of the table layer.
        for (const char* s : {"SQLite", "alias", "VRXSPOL"}) EXPECT_EQ(got.find(s), std::string::npos) << got;
    }
    setSettingsFile("DEDADO.INI");
}
