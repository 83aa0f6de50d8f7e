// Printing through the view table: the three table sections and the disk output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/db/dbfixture.h"
#include "printing/view_print.h"
#include "printing_testutil.h"
#include "settings/inisoubor.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::printing;

namespace {

// Raw bytes of a file, so CR LF line ends and code-page bytes can be checked; a file that cannot
// be opened reads as empty.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Routes messages into `messages` for each test and detaches the recorder before the database
// fixture is torn down.
class ViewPrinting : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        platform::setMessages(&messages);
    }
    void TearDown() override {
        platform::setMessages(nullptr);
        DbFixture::TearDown();
    }
    // The rows of PROHL in UTF-8.
    std::vector<std::string> view() {
        std::vector<std::string> out;
        TABPROHL p;
        // An empty result means PROHL could not be opened or holds no rows.
        if (!p.open(0, 0, 0) || !p.first()) return out;
        while (!p.eof()) {
            out.push_back(text::cp1250ToUtf8(p.rec.Radek));
            // A failed step ends the listing with the rows read so far.
            if (!p.next()) break;
        }
        return out;
    }
    test::PrintMessages messages;
};

TEST_F(ViewPrinting, TheThreeSectionsAreByteExact) {
    TABKODY k;
    ASSERT_TRUE(k.create());
    ASSERT_TRUE(k.open(0, 1, 0));
    // Saves one code record; the names are converted to Windows-1250 before they are stored.
    auto code = [&](int kod, int typ, const char* jmeno, const char* prijmeni, const char* karta) {
        k.clearRecord();
        k.rec.Kod = kod;
        k.rec.Typ = typ;
        setText(k.rec.Jmeno, text::utf8ToCp1250(jmeno));
        setText(k.rec.Prijmeni, text::utf8ToCp1250(prijmeni));
        setText(k.rec.Karta, karta);
        ASSERT_TRUE(k.save(1));
    };
    // Stored before code 3, yet printed after it: the section lists codes in order of Kod.
    code(7, 0, "Jiří", "Dvořák", "12345");
    code(3, 1, "Příchod", "", "");
    k.close();
    TABFILTRY f;
    ASSERT_TRUE(f.create());
    ASSERT_TRUE(f.open(0, 1, 0));
    f.clearRecord();
    // The mask is longer than its column: the section prints its first 30 characters,
    // "*POPLACH*ZONA" (13), a space and 16 digits.
    setText(f.rec.Maska, "*POPLACH*ZONA 1234567890123456789012345");
    setText(f.rec.Obrazek, "mapa.bmp");
    setText(f.rec.Zvuk, "siréna.wav"_cz);
    // Denik 2 is printed as A under Upd and N under Epd.
    f.rec.Denik = 2;
    ASSERT_TRUE(f.save(1));
    f.close();
    TABCTECKY c;
    ASSERT_TRUE(c.create());

    ASSERT_TRUE(printTables(true, true, true));
    // An empty table still gets its title and underline, followed by "Žádný záznam", with no blank
    // line after it.
    const std::vector<std::string> expected = {
        "Databáze kódů",
        "=============",
        "",
        "Kód   Typ   Jméno           Příjmení             Karta",
        std::string(65, '-'),
        "003   Doch    Příchod" + std::string(30, ' '),
        "007   Os      Jiří" + std::string(12, ' ') + "Dvořák" + std::string(15, ' ') + "12345",
        "",
        "Databáze filtrů",
        "===============",
        "",
        "Maska" + std::string(26, ' ') + "Obrázek      Zvuk         Upd Epd",
        std::string(65, '-'),
        "*POPLACH*ZONA 1234567890123456 mapa.bmp     siréna.wav   A   N",
        "",
        "Databáze čteček",
        "===============",
        "",
        "Žádný záznam",
    };
    EXPECT_EQ(view(), expected);
    EXPECT_TRUE(messages.shown.empty());

    // A reader with attendance, and nothing ticked: the view is emptied all the same.
    ASSERT_TRUE(c.open(0, 1, 0));
    c.clearRecord();
    c.rec.Cislo = 4;
    setText(c.rec.Popis, "Vrátnice"_cz);
    c.rec.Dochazka = true;
    ASSERT_TRUE(c.save(1));
    c.close();
    // Only the readers section is requested: the earlier sections are gone, and reader 4 is
    // printed as 04.
    ASSERT_TRUE(printTables(false, false, true));
    EXPECT_EQ(view(), (std::vector<std::string>{"Databáze čteček", "===============", "", "Číslo Docházka Popis",
                                                std::string(65, '-'), "04  Doch   Vrátnice", ""}));
    // With no section requested, the view is left with no rows.
    ASSERT_TRUE(printTables(false, false, false));
    EXPECT_TRUE(view().empty());
}

TEST_F(ViewPrinting, ATableThatCannotBeOpenedIsLeftOut) {
    TABCTECKY c;
    ASSERT_TRUE(c.create());
    ASSERT_TRUE(printTables(true, false, true));  // no KODY table
    ASSERT_EQ(messages.shown.size(), 1u);
    // The table that fails is reported once, and the sections after it are still printed.
    EXPECT_EQ(messages.shown[0], "Chyba|Nelze otevřít tabulku KODY");
    EXPECT_EQ(view().front(), "Databáze čteček");
}

TEST_F(ViewPrinting, DiskOutputNeverOverwritesAnExistingFile) {
    TABCTECKY readers;
    ASSERT_TRUE(readers.create());
    ASSERT_TRUE(printTables(false, false, true));  // the title and "Žádný záznam"
    const std::string out = dir.path() + "/tisk";
    std::filesystem::create_directories(out);
    // The directory part of the online print file, written with backslashes or slashes.
    ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", out + "\\online.txt"));
    // The target is the folder of the setting's path, with its backslash turned into a slash,
    // joined to the given name.
    EXPECT_EQ(diskTarget("a.txt"), out + "/a.txt");

    struct Case {
        const char* name;
        bool existsBefore;
        DiskResult result;
        const char* message;
    } cases[] = {
        {"", false, DiskResult::NoName, "Chyba|Zadejte jméno souboru."},
        {"novy.txt", false, DiskResult::Written, nullptr},
        {"novy.txt", true, DiskResult::Exists, "Informace|Soubor s tímto jménem již existuje."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        const std::string path = out + "/" + c.name;
        // The existing file is read before the write attempt so its bytes can be compared
        // afterwards.
        const std::string before = c.existsBefore ? readFile(path) : std::string();
        EXPECT_EQ(writeViewToDisk(c.name), c.result);
        if (c.message) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0], c.message);
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        if (c.result == DiskResult::Written) {
            // Disk output ends every line in CR LF.
            EXPECT_EQ(readFile(path),
                      "Databáze čteček"_cz + std::string("\r\n===============\r\n\r\n") + "Žádný záznam"_cz + "\r\n");
        }
        if (c.existsBefore) {
            EXPECT_EQ(readFile(path), before);
        }
    }
    // A setting whose folder does not exist makes the write fail with a message.
    ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", out + "/chybi/x.txt"));
    messages.shown.clear();
    EXPECT_EQ(writeViewToDisk("a.txt"), DiskResult::Failed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("Chyba|Nelze otevřít soubor pro tisk.\n", 0), 0u);
}

// A bare file name without a folder in the setting goes to the station's working folder, never to
// the root folder; a full path typed as the name is taken as it stands.
TEST_F(ViewPrinting, DiskOutputFolderOfABareNameAndAFullPath) {
    TABCTECKY readers;
    ASSERT_TRUE(readers.create());
    ASSERT_TRUE(printTables(false, false, true));
    // The working folder is switched to `work` for the cases and switched back at the end.
    const std::string work = dir.path() + "/pracovni";
    const std::string out = dir.path() + "/tisk";
    const std::string typed = dir.path() + "/jinam";
    for (const auto& d : {work, out, typed}) std::filesystem::create_directories(d);
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(work);
    struct Case {
        const char* setting;
        std::string name;
        std::string target;
    } cases[] = {
        {"", "a.txt", work + "/a.txt"},
        {"online.txt", "b.txt", work + "/b.txt"},
        {"", typed + "/c.txt", typed + "/c.txt"},
        {"x", typed + "/d.txt", typed + "/d.txt"},
        {nullptr, typed + "/e.txt", typed + "/e.txt"},  // the setting names a folder
        {nullptr, "f.txt", out + "/f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", c.setting ? c.setting : out + "/online.txt"));
        // Nothing is written anywhere else (the root folder, say).
        const std::string target = diskTarget(c.name);
        EXPECT_EQ(target, c.target);
        // A wrong target is not written to, so a mistake cannot put a file in an unexpected place.
        if (target != c.target) continue;
        EXPECT_EQ(writeViewToDisk(c.name), DiskResult::Written);
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
        EXPECT_EQ(readFile(c.target).rfind("Databáze čteček"_cz, 0), 0u);
    }
    std::filesystem::current_path(before);
}

}  // namespace
