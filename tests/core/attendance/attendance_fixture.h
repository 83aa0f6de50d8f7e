/*
 * Builds a throwaway station directory for the exporter tests. It holds a temporary directory and
 * a settings file that points the shared-table and export directories into it, and it can
 * optionally seed the code and reader tables. The station installs a sink that keeps every shown
 * message instead of displaying it. Tests read the export directory back through file, exists and
 * files, and call reset between cases to put card users back to absent and empty that directory.
 */
#pragma once
// A station directory for the exporter tests: settings file, shared tables with card users, event
// codes and readers, an export directory, and the messages the exporter shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "attendance/exporter.h"
#include "db/tables.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "testutil.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx::test {

class CollectedMessages : public platform::Messages {
  public:
    void show(std::string_view caption, std::string_view text, platform::Icon) override {
        // Each message is kept as one "caption: text" string, so a test can compare messages as
        // plain strings.
        shown.push_back(std::string(caption) + ": " + std::string(text));
    }
    // Every question is answered no, so the code under test takes its declining branch without
    // waiting for input.
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
    std::vector<std::string> shown;
};

// 5 March 2003.
constexpr long kDay = 37685;

struct CodeRow {
    int kod;
    int typ;
    const char* jmeno;
    const char* prijmeni;
    const char* uni;
    bool pritomen;
};

struct ReaderRow {
    int cislo;
    const char* popis;
    bool dochazka;
    int ucel;
};

class AttendanceStation {
  public:
    // Without tables for the tests that only write records.
    explicit AttendanceStation(bool withTables = true) {
        platform::setMessages(&messages);
        setSettingsPath(dir.file("VORAX.INI"));
        shared = dir.path() + "/spol";
        exportDir = dir.path() + "/export";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(exportDir);
        EXPECT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", shared));
        EXPECT_TRUE(settings().writeString("ADRESARE", "Export", exportDir));
        if (!withTables) return;
        // Reset clears only type 0 rows, so the type 1 rows keep their presence flag; code 41
        // stays present throughout.
        addCodes({{12, 0, "Jan", "Novák"_cz, "0012", false},
                  {7, 0, "Eva", "Malá"_cz, "77", false},
                  {40, 1, "Lékař"_cz, "", "5", false},
                  {41, 1, "Návrat"_cz, "", "6", true}});
        // Reader 21 has attendance off and reader 22 has Ucel 0; the other three are attendance
        // readers with Ucel 1 or 2.
        addReaders({{11, "Vchod", true, 1},
                    {12, "Vychod", true, 2},
                    {21, "Sklad", false, 1},
                    {22, "Brana", true, 0},
                    {161, "Garaz", true, 1}});
    }
    // The message sink is process-wide, so it is cleared here and no pointer to this member
    // outlives the station.
    ~AttendanceStation() { platform::setMessages(nullptr); }

    void addCodes(std::initializer_list<CodeRow> rows) {
        TABKODY k;
        // An ASSERT inside a void helper returns from this helper only; the calling test keeps
        // running after the failure is recorded.
        ASSERT_TRUE(k.open(0, 1, 1));
        for (const auto& r : rows) {
            k.clearRecord();
            k.rec.Kod = r.kod;
            k.rec.Typ = r.typ;
            setText(k.rec.Jmeno, r.jmeno);
            setText(k.rec.Prijmeni, r.prijmeni);
            setText(k.rec.UniCislo, r.uni);
            k.rec.Pritomen = r.pritomen;
            ASSERT_TRUE(k.save(1));
        }
    }
    void addReaders(std::initializer_list<ReaderRow> rows) {
        TABCTECKY c;
        ASSERT_TRUE(c.open(0, 1, 1));
        for (const auto& r : rows) {
            c.clearRecord();
            c.rec.Cislo = r.cislo;
            setText(c.rec.Popis, r.popis);
            c.rec.Dochazka = r.dochazka;
            c.rec.Ucel = r.ucel;
            ASSERT_TRUE(c.save(1));
        }
    }
    // Every card user back to absent with no event; the export directory emptied.
    void reset() {
        TABKODY k;
        ASSERT_TRUE(k.open(0, 1, 0));
        // Every row is visited, but rows whose Typ is not 0 are skipped and saved unchanged.
        for (bool more = k.first(); more; more = k.next()) {
            if (k.rec.Typ != 0) continue;
            k.rec.Pritomen = false;
            k.rec.Ctecka[0] = k.rec.DuvodOdchodu[0] = '\0';
            k.rec.DatumUdalosti = 0;
            k.rec.CasUdalosti = 0;
            ASSERT_TRUE(k.save(0));
        }
        // Each entry is removed, subdirectories included, while the export directory itself stays
        // for the next case.
        for (const auto& e : std::filesystem::directory_iterator(exportDir)) std::filesystem::remove_all(e.path());
        messages.shown.clear();
    }
    TABKODY::Record code(int kod) {
        TABKODY k;
        EXPECT_TRUE(k.open(0, 0, 0));
        // A code that is not found only records a failure; the record buffer is still returned as
        // it stands.
        EXPECT_TRUE(k.findCode(kod));
        return k.rec;
    }

    // Powerkey, Windows-1250, not scrambled, daily files, online (presence updates).
    attendance::ExportSettings plain() const {
        attendance::ExportSettings s;
        s.layout = attendance::Layout::Powerkey;
        s.codePage = 1250;
        s.directory = exportDir;
        s.online = true;
        return s;
    }

    std::string file(const std::string& name) const {
        // The file is read in binary so that CR LF line ends and code-page bytes come back
        // unchanged; a missing file yields an empty string.
        std::ifstream in(exportDir + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(exportDir + "/" + name); }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(exportDir)) out.push_back(e.path().filename());
        // Sorting is needed because directory iteration order is unspecified.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir dir;
    std::string shared, exportDir;
    CollectedMessages messages;
};

// A line with texts placed at columns, blanks between.
inline std::string placed(std::initializer_list<std::pair<size_t, std::string>> parts) {
    std::string s;
    for (const auto& [pos, text] : parts) {
        // The line grows with blanks only when a text reaches past its end, and later parts
        // overwrite earlier ones where they overlap. For example, {0,"07:00"} then {29,"0"} gives
        // "07:00", 24 blanks and "0", 30 characters in all.
        if (s.size() < pos + text.size()) s.resize(pos + text.size(), ' ');
        s.replace(pos, text.size(), text);
    }
    return s;
}

}  // namespace vrx::test
