// Each panel family's exporter on stored log lines: which lines give records, with which values,
// and what they leave in the presence fields of the codes table.
#include <gtest/gtest.h>

#include "attendance/variants.h"
#include "attendance_fixture.h"
#include "text/strutil.h"

namespace vrx::test {
namespace {

using attendance::ExportSettings;
using attendance::Layout;

// PC 4020 V3.0: reader digits at 29, 30, 38, "Dvere" at 32, word at 40, user at 55.
std::string v30(const char* time, const char* reader, const char* word, const char* user) {
    // Each pair is a column and the text placed there. The reader's three digits go to separate
    // columns, so "011" puts '0' at 29, '1' at 30 and '1' at 38; only the first three characters
    // of reader are read.
    return placed({{0, time},
                   {7, "Pristup povolen"},
                   {29, std::string(1, reader[0])},
                   {30, std::string(1, reader[1])},
                   {32, "Dvere"},
                   {38, std::string(1, reader[2])},
                   {40, word},
                   {55, std::string(user) + " Jan Novak PRISTUP POVOLEN"}});
}
// PC 4020 V3.3: reader digits at 29, 30 and 39, "CTECKA" at 32, word at 41, user at 56, and no
// "Pristup povolen" at 7; a V3.0 line does not fit these columns and gives no record under panel
// type 5.
std::string v33(const char* time, const char* reader, const char* word, const char* user) {
    return placed({{0, time},
                   {29, std::string(1, reader[0])},
                   {30, std::string(1, reader[1])},
                   {32, "CTECKA"},
                   {39, std::string(1, reader[2])},
                   {41, word},
                   {56, std::string(user) + " PRISTUP POVOLEN"}});
}
// PC 6010: reader digits at 30, 31 and 39, " DVERE " at 42, word at 52, user at 76.
std::string pc6010(const char* time, const char* reader, const char* word, const char* user) {
    return placed({{0, time},
                   {30, std::string(1, reader[0])},
                   {31, std::string(1, reader[1])},
                   {39, std::string(1, reader[2])},
                   {42, " DVERE "},
                   {52, word},
                   {76, std::string(user) + " PRISTUP POVOLEN"}});
}
// Galaxy after 1.25: one line, user at 22, "M" and the reader before " -" and a last character.
std::string gt(const char* time, const char* user, const char* reader) {
    // With user "012" and reader "11" the line ends in "M11 -A", so the reader's two digits sit
    // just before " -" and one last character.
    return placed({{0, time}, {6, "Plat. UZ. "}, {22, user}, {26, "Jan Novak"}}) + " M" + reader + " -A";
}
// Galaxy 1.15 to 1.25: a reader line (reader at 17) and a user line (user at 6).
std::string readerLine(const char* time, const char* reader) {
    return placed({{0, time}, {5, " CTECKA MAX "}, {17, reader}});
}
std::string userLine(const char* time, const char* user) {
    return placed({{0, time}, {6, user}, {10, "UZ. Plat. Novak"}});
}

// Builds the expected Powerkey record for 5 March 2003: "07:58", reader 11, "0012", event "1" and
// "Příchod" give "5;3;2003;7;58;11;0012;1;Příchod;Jan;Novák\r\n", with hour and minute printed
// without leading zeros.
std::string pk(const char* time, int reader, const char* uni, const char* event, const char* direction,
               const char* first = "Jan", const char* surname = "Novák"_cz) {
    // atoi stops at the colon, so "07:58" gives h 7, and time + 3 starts at the minutes, giving m
    // 58.
    const int h = std::atoi(time), m = std::atoi(time + 3);
    return text::format("5;3;2003;%d;%d;%d;%s;%s;%s;%s;%s\r\n", h, m, reader, uni, event, direction, first, surname);
}

// One exporter run: panel type, detection and galaxy125 pick the variant, the lines are fed in
// order, and the remaining fields are what the day's file and code 12 must hold afterwards.
struct Case {
    const char* name;
    int panelType;
    int detection;
    bool galaxy125;
    std::vector<std::string> lines;
    std::string expected;  // the day's file
    // Person 12 afterwards.
    bool present;
    // Expected Ctecka of code 12; an empty name also means the event date is not checked.
    const char* ctecka;
    // Expected DuvodOdchodu; in these cases only the one-reader event codes set it.
    const char* reason;
};

// The record's event column follows the word and its direction follows the reader: reader 012 with
// word PRICHOD gives event "1" but "Odchod". A line repeated in the same minute gives one record,
// the same line a minute later a second one, and user "12" is written as "0012" like "00012".
TEST(ExporterVariants, LinesGiveRecordsAndPresence) {
    const char* P = "Příchod"_cz;
    const char* O = "Odchod";
    const char* lekar = "Lékař"_cz;
    // Lines that give no record can still set presence: an undefined reader ("31"), a reader not
    // used for attendance ("Sklad"), a purpose-0 reader ("Brana") and an unexpected word all leave
    // code 12 present with that reader's name, while an unknown user, a missing access marker or
    // an out-of-range reader leave it as it was.
    const Case cases[] = {
        // PC 4020 V3.0
        {"v30 arrival",
         4,
         1,
         false,
         {v30("07:58", "011", "PRICHOD", "00012")},
         pk("07:58", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        {"v30 departure",
         4,
         1,
         false,
         {v30("16:02", "012", "ODCHOD", "00012")},
         pk("16:02", 12, "0012", "2", O),
         false,
         "Vychod",
         ""},
        {"v30 departure reader, word PRICHOD",
         4,
         1,
         false,
         {v30("16:02", "012", "PRICHOD", "12")},
         pk("16:02", 12, "0012", "1", O),
         false,
         "Vychod",
         ""},
        {"v30 duplicate",
         4,
         1,
         false,
         {v30("07:58", "011", "PRICHOD", "00012"), v30("07:58", "011", "PRICHOD", "00012")},
         pk("07:58", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        {"v30 same access a minute later",
         4,
         1,
         false,
         {v30("07:58", "011", "PRICHOD", "00012"), v30("07:59", "011", "PRICHOD", "00012")},
         pk("07:58", 11, "0012", "1", P) + pk("07:59", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        {"v30 undefined reader", 4, 1, false, {v30("07:58", "031", "PRICHOD", "00012")}, "", true, "31", ""},
        {"v30 not an attendance reader", 4, 1, false, {v30("07:58", "021", "PRICHOD", "00012")}, "", true, "Sklad", ""},
        {"v30 other word", 4, 1, false, {v30("07:58", "011", "VSTUP  ", "00012")}, "", true, "Vchod", ""},
        {"v30 not a code", 4, 1, false, {v30("07:58", "011", "PRICHOD", "00099")}, "", false, "", ""},
        {"v30 no access marker",
         4,
         1,
         false,
         {placed({{0, "07:58"}, {32, "Dvere"}, {40, "PRICHOD"}, {55, "00012 PRISTUP ODEPREN"}})},
         "",
         false,
         "",
         ""},
        {"v30 module 16 door 1",
         4,
         1,
         false,
         {v30("07:58", "161", "PRICHOD", "00012")},
         pk("07:58", 161, "0012", "1", P),
         true,
         "Garaz",
         ""},
        // PC 4020 V3.3 and PC 6010
        {"v33 arrival",
         5,
         1,
         false,
         {v33("07:58", "011", "PRICHOD", "00012")},
         pk("07:58", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        {"v33 with the V3.0 columns", 5, 1, false, {v30("07:58", "011", "PRICHOD", "00012")}, "", false, "", ""},
        {"6010 departure",
         9,
         1,
         false,
         {pc6010("17:30", "012", "ODCHOD", "012")},
         pk("17:30", 12, "0012", "2", O),
         false,
         "Vychod",
         ""},
        // Galaxy, two readers, after 1.25
        {"galaxy two arrival",
         1,
         2,
         false,
         {gt("07:58", "012", "11")},
         pk("07:58", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        {"galaxy two departure",
         1,
         2,
         false,
         {gt("16:00", "012", "12")},
         pk("16:00", 12, "0012", "2", O),
         false,
         "Vychod",
         ""},
        {"galaxy two purpose 0", 1, 2, false, {gt("07:58", "012", "22")}, "", true, "Brana", ""},
        {"galaxy two undefined reader", 1, 2, false, {gt("07:58", "012", "33")}, "", true, "33", ""},
        {"galaxy two reader out of range", 1, 2, false, {gt("07:58", "012", "50")}, "", false, "", ""},
        // Galaxy, two readers, 1.15 to 1.25
        {"galaxy two old pair",
         1,
         2,
         true,
         {readerLine("07:57", "12"), userLine("07:58", "012")},
         pk("07:57", 12, "0012", "2", O),
         false,
         "Vychod",
         ""},
        {"galaxy two old user line alone", 1, 2, true, {userLine("07:58", "012")}, "", false, "", ""},
        {"galaxy two old pair used once",
         1,
         2,
         true,
         {readerLine("07:57", "11"), userLine("07:58", "012"), userLine("07:59", "012")},
         pk("07:57", 11, "0012", "1", P),
         true,
         "Vchod",
         ""},
        // Galaxy, one reader with event codes, after 1.25
        {"galaxy one card then event code",
         1,
         1,
         false,
         {gt("07:58", "012", "11"), gt("07:59", "040", "11")},
         pk("07:59", 11, "0012", "5", lekar),
         false,
         "Vchod",
         lekar},
        {"galaxy one card, card, event code",
         1,
         1,
         false,
         {gt("07:58", "007", "11"), gt("07:58", "012", "11"), gt("07:59", "041", "11")},
         pk("07:59", 11, "0012", "6", "Návrat"_cz),
         true,
         "Vchod",
         "Návrat"_cz},
        {"galaxy one event code alone", 1, 1, false, {gt("07:59", "040", "11")}, "", false, "", ""},
        {"galaxy one unknown code resets",
         1,
         1,
         false,
         {gt("07:58", "012", "11"), gt("07:58", "099", "11"), gt("07:59", "040", "11")},
         "",
         true,
         "Vchod",
         ""},
        {"galaxy one other reader keeps its own state",
         1,
         1,
         false,
         {gt("07:58", "012", "11"), gt("07:58", "040", "12"), gt("07:59", "040", "11")},
         pk("07:59", 11, "0012", "5", lekar),
         false,
         "Vchod",
         lekar},
        // Galaxy, one reader, 1.15 to 1.25
        {"galaxy one old card then event code",
         1,
         1,
         true,
         {readerLine("07:57", "11"), userLine("07:57", "012"), readerLine("07:58", "11"), userLine("07:59", "040")},
         pk("07:58", 11, "0012", "5", lekar),
         false,
         "Vchod",
         lekar},
        {"galaxy one old user line without reader line", 1, 1, true, {userLine("07:57", "012")}, "", false, "", ""},
        {"galaxy one old event code first",
         1,
         1,
         true,
         {readerLine("07:57", "11"), userLine("07:57", "040"), readerLine("07:58", "11"), userLine("07:59", "040")},
         "",
         false,
         "",
         ""},
    };
    // st.reset() runs before each case, so each case starts from the same station and no case sees
    // records or presence left by the one before.
    AttendanceStation st;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.reset();
        ExportSettings s = st.plain();
        s.detection = c.detection;
        s.galaxy125 = c.galaxy125;
        // failed starts true, so the assertion below shows that createExporter cleared it.
        bool failed = true;
        std::string cause;
        auto e = attendance::createExporter(c.panelType, s, failed, cause);
        ASSERT_FALSE(failed) << cause;
        ASSERT_TRUE(e);
        // Every line is stamped with kDay, whose records go to the file 20030305.DAT.
        for (const auto& line : c.lines) e->process(kDay, line);
        EXPECT_EQ(st.file("20030305.DAT"), c.expected);
        const auto person = st.code(12);
        EXPECT_EQ(person.Pritomen, c.present);
        EXPECT_STREQ(person.Ctecka, c.ctecka);
        EXPECT_STREQ(person.DuvodOdchodu, c.reason);
        // The date is checked only where a reader name is expected, that is where the presence
        // fields were written.
        if (*c.ctecka) {
            EXPECT_EQ(person.DatumUdalosti, kDay);
        }
        // The event codes keep their direction.
        EXPECT_FALSE(st.code(40).Pritomen);
        EXPECT_TRUE(st.code(41).Pritomen);
        // No case may show a message, not even the cases that give no record.
        EXPECT_TRUE(st.messages.shown.empty());
    }
}

TEST(ExporterVariants, PresenceTimeAndBatchLeavesPresenceAlone) {
    AttendanceStation st;
    ExportSettings s = st.plain();
    {
        // This exporter ends with the block, before the presence time is read.
        auto e = attendance::makeExporter(4, s);
        std::string cause;
        ASSERT_TRUE(e->open(cause));
        e->process(kDay, v30("07:58", "011", "PRICHOD", "00012"));
    }
    // CasUdalosti holds milliseconds after midnight: 07:58 is (7·3600 + 58·60)·1000 = 28,680,000.
    EXPECT_EQ(st.code(12).CasUdalosti, (7 * 3600 + 58 * 60) * 1000);
    // With online off the departure is still written to the day's file, but code 12 stays present
    // at "Vchod".
    s.online = false;
    auto e = attendance::makeExporter(4, s);
    std::string cause;
    ASSERT_TRUE(e->open(cause));
    e->process(kDay, v30("16:02", "012", "ODCHOD", "00012"));
    const auto person = st.code(12);
    EXPECT_TRUE(person.Pritomen);
    EXPECT_STREQ(person.Ctecka, "Vchod");
    // The second exporter's record is appended after the first one's, in the same day file.
    EXPECT_EQ(st.file("20030305.DAT"),
              pk("07:58", 11, "0012", "1", "Příchod"_cz) + pk("16:02", 12, "0012", "2", "Odchod"));
}

// The PC panels print the time with "am" or "pm" ("04:30pm", 7 characters, as the decoder puts
// it first in the stored line); records and the presence time take it in 24 hours. A time
// without them is taken as it stands.
TEST(ExporterVariants, PanelTimesWithAmPmAreTakenIn24Hours) {
    // printed is what the panel shows, and time is the 24-hour form expected in the record and in
    // CasUdalosti.
    struct {
        const char* printed;
        int panelType;
        const char* time;  // 24 hours
    } cases[] = {
        {"04:30pm", 4, "16:30"}, {"07:58am", 4, "07:58"}, {"12:05am", 4, "00:05"}, {"12:05pm", 4, "12:05"},
        {"11:59pm", 4, "23:59"}, {"16:30", 4, "16:30"},   {"04:30pm", 5, "16:30"}, {"12:40am", 9, "00:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.printed) + " panel " + std::to_string(c.panelType));
        AttendanceStation st;
        // Both layouts take the same 24-hour time: Powerkey splits it into hour and minute, and
        // Resort writes it as HH:MM after the date, with the reader as "011".
        for (const Layout layout : {Layout::Powerkey, Layout::Resort}) {
            st.reset();
            ExportSettings s = st.plain();
            s.layout = layout;
            {
                auto e = attendance::makeExporter(c.panelType, s);
                std::string cause;
                ASSERT_TRUE(e->open(cause)) << cause;
                // Panel 4 reads the V3.0 columns, 5 the V3.3 ones and 9 the PC 6010 ones; the
                // printed time, up to seven characters, is put at column 0.
                const auto line = c.panelType == 4   ? v30(c.printed, "011", "PRICHOD", "00012")
                                  : c.panelType == 5 ? v33(c.printed, "011", "PRICHOD", "00012")
                                                     : pc6010(c.printed, "011", "PRICHOD", "00012");
                e->process(kDay, line);
            }
            EXPECT_EQ(st.file("20030305.DAT"),
                      layout == Layout::Powerkey
                          ? pk(c.time, 11, "0012", "1", "Příchod"_cz)
                          : text::format("05.03.2003, %s, 011, Jan Novák, Príchod, \r\n"_cz, c.time));
            const auto person = st.code(12);
            // For "12:05am" the expected 00:05 gives 5·60·1000 = 300,000 ms, and for "04:30pm"
            // 16:30 gives 59,400,000.
            EXPECT_EQ(person.CasUdalosti, (std::atoi(c.time) * 3600 + std::atoi(c.time + 3) * 60) * 1000);
            EXPECT_TRUE(person.Pritomen);
        }
    }
}

TEST(ExporterVariants, OneReaderStateMachine) {
    // Older firmware, one reader: the states of the reader after each line.
    AttendanceStation st;
    ExportSettings s = st.plain();
    s.galaxy125 = true;
    // Built directly rather than through makeExporter, so the test can read the reader's state.
    attendance::GALAXY_ONE_READER_LT125_EXPORTER e(s);
    std::string cause;
    ASSERT_TRUE(e.open(cause));
    // Reader "11" has index 1.
    const int idx = attendance::galaxyReaderIndex('1', '1');
    ASSERT_EQ(idx, 1);
    // A reader line gives 1 and a repeated one keeps it; a user line then gives 2 and a repeat
    // keeps it; a reader line after a card gives 3; a card (007) goes back to 2; an event code
    // (041) writes the record and returns to 0; and a second 041 with no reader line before it
    // stays at 0 and writes nothing.
    struct {
        std::string line;
        int state;
    } steps[] = {
        {readerLine("07:57", "11"), 1}, {readerLine("07:57", "11"), 1}, {userLine("07:57", "012"), 2},
        {userLine("07:57", "012"), 2},  {readerLine("07:58", "11"), 3}, {userLine("07:58", "007"), 2},
        {readerLine("07:59", "11"), 3}, {userLine("07:59", "041"), 0},  {userLine("07:59", "041"), 0},
    };
    for (const auto& step : steps) {
        e.process(kDay, step.line);
        EXPECT_EQ(e.reader(idx).state, step.state) << step.line;
    }
    // The last card, 007, replaced 012, so the record belongs to code 7 and not to code 12.
    EXPECT_EQ(e.reader(idx).code, 7);
    // A single record: the second 041 found the reader in state 0.
    EXPECT_EQ(st.file("20030305.DAT"), pk("07:59", 11, "77", "6", "Návrat"_cz, "Eva", "Malá"_cz));
}

TEST(ExporterVariants, ReaderIndexAndCreationRule) {
    // The values fit eight readers per first digit from 1 to 4: ('4','7') is 3·8 + 7 = 31,
    // ('3','5') is index 21 and maps back to 35, and a first digit of 0 or 5 gives −1.
    EXPECT_EQ(attendance::galaxyReaderIndex('1', '0'), 0);
    EXPECT_EQ(attendance::galaxyReaderIndex('4', '7'), 31);
    EXPECT_EQ(attendance::galaxyReaderIndex('5', '0'), -1);
    EXPECT_EQ(attendance::galaxyReaderIndex('0', '7'), -1);
    EXPECT_EQ(attendance::galaxyReaderNumber(attendance::galaxyReaderIndex('3', '5')), 35);

    // Default settings are enough here, as makeExporter is asked only which variant it builds.
    ExportSettings s;
    // Panel type 1 chooses by galaxy125 and detection; detection 3 with galaxy125 set still gives
    // the two-reader after-1.25 class, and type 2 gives no exporter.
    struct {
        int type;
        bool g125;
        int detection;
        const std::type_info* variant;
    } rules[] = {
        {1, true, 1, &typeid(attendance::GALAXY_ONE_READER_LT125_EXPORTER)},
        {1, true, 2, &typeid(attendance::GALAXY_TWO_READERS_LT125_EXPORTER)},
        {1, false, 1, &typeid(attendance::GALAXY_ONE_READER_GT125_EXPORTER)},
        {1, false, 2, &typeid(attendance::GALAXY_TWO_READERS_GT125_EXPORTER)},
        {1, true, 3, &typeid(attendance::GALAXY_TWO_READERS_GT125_EXPORTER)},
        {4, false, 1, &typeid(attendance::PC4020V30_EXPORTER)},
        {5, false, 1, &typeid(attendance::PC4020V33_EXPORTER)},
        {9, false, 1, &typeid(attendance::PC_6010_EXPORTER)},
        {2, false, 1, nullptr},
    };
    for (const auto& r : rules) {
        s.galaxy125 = r.g125;
        s.detection = r.detection;
        auto e = attendance::makeExporter(r.type, s);
        if (!r.variant) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        // Binding a reference first gives typeid the dynamic type of the object without an
        // expression evaluated inside typeid.
        auto& obj = *e;
        EXPECT_EQ(typeid(obj), *r.variant) << r.type << " " << r.g125 << " " << r.detection;
    }
}

TEST(ExporterVariants, CreationFailsWithoutTablesAndSucceedsWithoutVariant) {
    TempDir dir;
    setSettingsPath(dir.file("VORAX.INI"));
    // The shared tables are pointed at the empty temporary directory, so KODY cannot be opened.
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", dir.path()));
    bool failed = false;
    std::string cause;
    // failed is written by each call: true here after the missing KODY table, then false again
    // below for panel type 3, which has no variant but does not count as a failure.
    EXPECT_FALSE(attendance::createExporter(4, ExportSettings{}, failed, cause));
    EXPECT_TRUE(failed);
    EXPECT_EQ(cause, "Nelze otevřít tabulku KODY"_cz);
    EXPECT_FALSE(attendance::createExporter(3, ExportSettings{}, failed, cause));
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace vrx::test
