// The demo station as scripts/demo.sh makes it: the demo set in its tables, and the panel
// simulator's print-out coloured and alarmed by its filters, matched as the log windows match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/tables.h"
#include "demoset.h"
#include "devices/device.h"
#include "devices/galaxy.h"
#include "devices/kody_card_users.h"
#include "logs/filtermgr.h"
#include "panelsim.h"
#include "serial/line_reader.h"
#include "settings/inisoubor.h"
#include "testutil.h"
#include "text/charset.h"
#include "text/dates.h"

namespace vrx::test {
namespace {

// The simulator's bytes in place of the serial port.
class BytesReader : public LINE_READER {
  public:
    explicit BytesReader(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
    bool readByte(unsigned char& b) override {
        if (bytes_.empty()) return false;
        b = static_cast<unsigned char>(bytes_.front());
        bytes_.pop_front();
        return true;
    }
    size_t remaining() const { return bytes_.size(); }

  private:
    std::deque<char> bytes_;
};

std::string fileStart(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

class DemoSet : public ::testing::Test {
  protected:
    // scripts/demo_setup.sh on the fixture's directory; its exit status.
    int setUp() const {
        const std::string command = std::string("bash ") + VRX_DEMO_SETUP + " " + VRX_BUILD_DIR + " " +
                                    station_.path() + " /dev/null >" + station_.file("setup.out") + " 2>&1";
        return std::system(command.c_str());
    }
    std::string setupOutput() const {
        std::ifstream in(station_.file("setup.out"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void useStation() const {
        setSettingsPath(station_.file("VORAX.INI"));
        setInsertNames(settings().readNumber("SYSTEM", "VkladaniJmen", 0) != 0);
    }
    void TearDown() override { setInsertNames(false); }

    // What the station stores of the simulator's built-in Galaxy print-out, one loop of it.
    std::vector<std::string> storedTexts() const {
        std::string bytes;
        const text::DateParts d = text::dayToParts(text::today());
        const auto lines = panelsim::sampleLines(panelsim::Family::Galaxy, d.day, d.month, d.year);
        for (const auto& l : lines) bytes += l + "\r\n";
        auto reader = std::make_unique<BytesReader>(bytes);
        BytesReader* r = reader.get();
        GALAXY galaxy(text::today(), 0, std::move(reader), makeKodyCardUsers());
        std::vector<std::string> out;
        for (int guard = 0; r->remaining() > 0 && guard < 100000; ++guard) {
            long date = 0;
            std::string t;
            if (galaxy.nextEvent(date, t)) out.push_back(t);
        }
        EXPECT_EQ(out.size(), lines.size());
        return out;
    }

    TempDir station_;
};

TEST_F(DemoSet, TablesHoldFiltersForBothLogsAnAlarmAndCardUsers) {
    ASSERT_EQ(setUp(), 0) << setupOutput();
    useStation();

    TABFILTRY filters;
    ASSERT_TRUE(filters.open(0, 0, 0));
    int count = 0, upd = 0, epd = 0, coloured = 0, alarms = 0;
    for (bool more = filters.first() && !filters.eof(); more; more = filters.next()) {
        const auto& r = filters.rec;
        SCOPED_TRACE(r.Maska);
        ++count;
        if (r.Denik & kScopeUpd) ++upd;
        if (r.Denik & kScopeEpd) ++epd;
        if (r.Popredi != 0 || r.Pozadi != 0xFFFFFF) ++coloured;
        if (r.Obrazek[0] == '\0' && r.Zvuk[0] == '\0') continue;
        // The alarm: its picture and its sound in the sounds-and-pictures directory, in the
        // formats the picture windows and the sound player take.
        ++alarms;
        EXPECT_TRUE(r.Denik & kScopeUpd);
        EXPECT_TRUE(r.Alarm);
        const std::string media = settings().readString("ADRESARE", "Multimedia", "");
        ASSERT_FALSE(media.empty());
        EXPECT_EQ(fileStart(text::cp1250ToUtf8(media + "/" + r.Obrazek), 2), "BM");
        const std::string wav = fileStart(text::cp1250ToUtf8(media + "/" + r.Zvuk), 12);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8), "WAVE");
    }
    EXPECT_GE(upd, 2);
    EXPECT_GE(epd, 2);
    EXPECT_EQ(coloured, count);  // every filter colours its events
    EXPECT_EQ(alarms, 1);

    TABKODY codes;
    ASSERT_TRUE(codes.open(0, 0, 0));
    ASSERT_TRUE(codes.selectIndex(0));
    // The users the simulator's print-out names ("UZ. 001" ...).
    for (int code : {1, 2, 12, 127}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(codes.findCode(code));
        EXPECT_EQ(codes.rec.Typ, 0);
        EXPECT_NE(codes.rec.Jmeno[0], '\0');
        EXPECT_NE(codes.rec.Prijmeni[0], '\0');
    }
}

TEST_F(DemoSet, SimulatorLinesAreColouredAndTheAlarmComesWithinAMinute) {
    ASSERT_EQ(setUp(), 0) << setupOutput();
    useStation();
    FILTERMANAGER manager;
    ASSERT_TRUE(manager.isOpen());
    ASSERT_GT(manager.Count(), 0);

    const std::vector<std::string> texts = storedTexts();
    ASSERT_FALSE(texts.empty());
    // The demo's simulator prints two lines a second, over and over.
    const size_t linesInAMinute = 120;
    long firstAlarm = -1;
    int inExtract = 0;
    for (size_t i = 0; i < linesInAMinute; ++i) {
        const std::string& t = texts[i % texts.size()];
        SCOPED_TRACE(text::cp1250ToUtf8(t));
        FILTERMANAGER::Found found;
        // Every event of the full log is in a filter's colours.
        ASSERT_TRUE(manager.Find(t, kScopeUpd, 0, found));
        FILTERMANAGER::ActionSet actions;
        ASSERT_TRUE(manager.Actions(found.index, actions));
        if (firstAlarm < 0 && !actions.picture.empty() && !actions.sound.empty()) firstAlarm = static_cast<long>(i);
        FILTERMANAGER::Found extract;
        if (manager.Find(t, kScopeEpd, 0, extract)) ++inExtract;
    }
    EXPECT_GE(firstAlarm, 0) << "no alarm with a picture and a sound in the first minute";
    EXPECT_GT(inExtract, 0);

    // The card users' names are in the lines that carry their numbers.
    TABKODY codes;
    ASSERT_TRUE(codes.open(0, 0, 0));
    ASSERT_TRUE(codes.selectIndex(0));
    int named = 0;
    for (const std::string& t : texts) {
        const size_t p = t.find(" UZ. ");
        if (p == std::string::npos) continue;
        SCOPED_TRACE(text::cp1250ToUtf8(t));
        ASSERT_TRUE(codes.findCode(std::atoi(t.c_str() + p + 5)));
        EXPECT_NE(t.find(std::string(codes.rec.Jmeno) + " " + codes.rec.Prijmeni), std::string::npos);
        ++named;
    }
    EXPECT_GT(named, 0);
}

TEST_F(DemoSet, SecondRunKeepsWhatIsThere) {
    ASSERT_EQ(setUp(), 0) << setupOutput();
    ASSERT_EQ(setUp(), 0) << setupOutput();
    EXPECT_NE(setupOutput().find("0 zapsáno"), std::string::npos) << setupOutput();
    useStation();
    FILTERMANAGER manager;
    const int filters = manager.Count();
    TABKODY codes;
    ASSERT_TRUE(codes.open(0, 0, 0));
    const long users = codes.recordCount();
    ASSERT_EQ(setUp(), 0) << setupOutput();
    ASSERT_TRUE(manager.Load());
    EXPECT_EQ(manager.Count(), filters);
    EXPECT_EQ(codes.recordCount(), users);
}

// A set whose values the tables cannot hold whole is refused row by row, with the cause; nothing
// is stored changed, and the rows that are sound are stored.
TEST_F(DemoSet, ValuesTheTablesCannotHoldAreRefusedWithTheirCause) {
    ASSERT_EQ(setUp(), 0) << setupOutput();
    useStation();
    struct Case {
        std::string row;
        std::string cause;  // part of what is said
    };
    const Case cases[] = {
        {std::string(121, 'M') + ";0;#000000;#FFFFFF;UPD;;;0;0", "delší než 120"},
        {"OBRAZEK;0;#000000;#FFFFFF;UPD;DLOUHE_JMENO_OBRAZKU.BMP;;0;0", "delší než 19"},
        {"BARVA;0;red;#FFFFFF;UPD;;;0;0", "#RRGGBB"},
        {"DENIK;0;#000000;#FFFFFF;VSE;;;0;0", "Denik"},
        {"TYP;3;#000000;#FFFFFF;UPD;;;0;0", "TypFiltru"},
        {"ZNAKY \xE6\x97\xA5;0;#000000;#FFFFFF;UPD;;;0;0", "Windows-1250"},
        {"CHYBI;0;#000000;#FFFFFF;UPD;CHYBI.BMP;;0;0", "nenalezen"},
        {"[;2;#000000;#FFFFFF;UPD;;;0;0", "nelze zapsat"},
    };
    for (const Case& c : cases) {
        const std::string& row = c.row;
        SCOPED_TRACE(row);
        TempDir set;
        std::filesystem::create_directories(set.file("media"));
        std::ofstream(set.file("FILTRY.CSV")) << "Maska;TypFiltru;Popredi;Pozadi;Denik;Obrazek;Zvuk;Opak;Alarm\n"
                                              << row << "\nSPRAVNY;0;#000000;#FFFFFF;UPD;;;0;0\n";
        std::string said;
        demoset::Counts counts;
        EXPECT_FALSE(demoset::loadFilters(set.path(), counts, [&](const std::string& l) { said += l + "\n"; }));
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
        TABFILTRY filters;
        ASSERT_TRUE(filters.open(0, 0, 0));
        EXPECT_FALSE(filters.findMask(text::utf8ToCp1250(row.substr(0, row.find(';'))).c_str()));
        EXPECT_TRUE(filters.findMask("SPRAVNY"));
        filters.close();
        // Nothing cut: no filter starts with the refused mask's first characters.
        FILTERMANAGER manager;
        for (int i = 0; i < manager.Count(); ++i) EXPECT_NE(manager.filter(i).storedMask(), std::string(120, 'M'));
    }
}

}  // namespace
}  // namespace vrx::test
