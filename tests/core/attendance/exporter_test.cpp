// The exporter's record layouts, code page, scrambling, file naming, buffer hand-over and the
// records kept while their file cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "attendance/exporter.h"
#include "attendance_fixture.h"
#include "text/charset.h"

namespace vrx::test {
namespace {

using attendance::ExportSettings;
using attendance::Layout;
using attendance::RecordValues;

// Writes records directly; no panel lines involved.
class Direct : public attendance::EXPORTER {
  public:
    using EXPORTER::EXPORTER;
    // Overriding process with nothing leaves write() and writeOutput() as the only way records
    // reach the files in these tests.
    void process(long, const std::string&) override {}
};

// Field order follows viaFormat below: day, time, reader, first name, surname, arrival flag,
// direction, unique number, event number. Jan arrives at reader 12 with numbers 0012 and 1; Eva
// leaves at reader 5 with direction Lékař and numbers 77 and 5.
RecordValues arrival(long day = kDay, const char* time = "07:08") {
    return {day, time, 12, "Jan", "Novák"_cz, true, "Příchod"_cz, "0012", "1"};
}
RecordValues departure(long day = kDay, const char* time = "16:45") {
    return {day, time, 5, "Eva", "Malá"_cz, false, "Lékař"_cz, "77", "5"};
}

TEST(ExportLayouts, ResortAndPowerkeyLines) {
    struct {
        RecordValues v;
        Layout layout;
        std::string line;
    } cases[] = {
        {arrival(), Layout::Resort, "05.03.2003, 07:08, 012, Jan Novák, Príchod, \r\n"_cz},
        {departure(), Layout::Resort, "05.03.2003, 16:45, 005, Eva Malá, Odchod, Lékař\r\n"_cz},
        {arrival(), Layout::Powerkey, "5;3;2003;7;8;12;0012;1;Příchod;Jan;Novák\r\n"_cz},
        {departure(text::dayFromParts(31, 12, 2024), "23:59"), Layout::Powerkey,
         "31;12;2024;23;59;5;77;5;Lékař;Eva;Malá\r\n"_cz},
        {{kDay, "7:08", 1234, "", "", true, "", "", ""}, Layout::Resort, "05.03.2003, 7:08, 1234,  , Príchod, \r\n"_cz},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout == Layout::Resort ? attendance::formatResort(c.v) : attendance::formatPowerkey(c.v), c.line);
    }
    // A record never outgrows the 256-byte buffer.
    RecordValues longNames = arrival();
    // A 300-byte first name is cut so that the whole line is 255 bytes.
    longNames.firstName.assign(300, 'x');
    EXPECT_EQ(attendance::formatResort(longNames).size(), 255u);
}

// The layouts are built without a format pass; they must give exactly what the C formats give,
// for any numbers and texts the variants can pass on.
TEST(ExportLayouts, SameBytesAsTheFormats) {
    // The reference line is built with snprintf and cut to 255 bytes. The hour is atoi of the
    // whole time, which stops at ':'. The minute is read from the fourth character on, and only
    // when the time is longer than three characters: "7:5" gives 7 and 0, "-3:-4" gives -3 and -4,
    // "xx:yy" gives 0 and 0.
    auto viaFormat = [](const RecordValues& v, Layout layout) {
        const text::DateParts d = text::dayToParts(v.day);
        char buf[1024];
        if (layout == Layout::Resort) {
            char date[64];
            std::snprintf(date, sizeof date, "%02d.%02d.%4d", d.day, d.month, d.year);
            std::snprintf(buf, sizeof buf, "%s, %s, %03d, %s %s, %s, %s\r\n", date, v.time.c_str(), v.reader,
                          v.firstName.c_str(), v.surname.c_str(), v.arrival ? "Príchod"_cz : "Odchod",
                          v.arrival ? "" : v.direction.c_str());
        } else {
            const int minute = v.time.size() > 3 ? std::atoi(v.time.c_str() + 3) : 0;
            std::snprintf(buf, sizeof buf, "%d;%d;%d;%d;%d;%d;%s;%s;%s;%s;%s\r\n", d.day, d.month, d.year,
                          std::atoi(v.time.c_str()), minute, v.reader, v.uniqueNumber.c_str(), v.eventNumber.c_str(),
                          v.direction.c_str(), v.firstName.c_str(), v.surname.c_str());
        }
        return std::string(buf).substr(0, 255);
    };
    std::vector<RecordValues> cases = {arrival(), departure(), arrival(1, "00:00"), departure(2958465, "23:59")};
    // These readers cross the widths of %03d: 99, 100, 999 and 1000, and -5, which prints as -05.
    // They also include both int limits; -2147483647 - 1 writes INT_MIN without an out-of-range
    // literal. Even readers give arrivals.
    for (const int reader : {0, 7, 99, 100, 999, 1000, 123456, -1, -5, -99, -100, -2147483647 - 1, 2147483647})
        cases.push_back({kDay, "12:34", reader, "A", "B", reader % 2 == 0, "D", "U", "E"});
    for (const char* time : {"", "7", "7:5", "-3:-4", "12:345", "xx:yy"}) cases.push_back(departure(kDay, time));
    RecordValues cut = departure();
    // A 240-byte direction pushes the departure line past 255 bytes in both layouts, so the cut is
    // compared too.
    cut.direction.assign(240, 'd');
    cases.push_back(cut);
    // c_str() ends the surname at the zero byte, so the format sees "Mal"; the layouts must stop
    // at the same place.
    cut.surname = std::string("Mal\0X", 5);  // a text ends at its first zero byte
    cases.push_back(cut);
    for (const auto& v : cases) {
        for (const Layout layout : {Layout::Resort, Layout::Powerkey}) {
            const std::string want = viaFormat(v, layout);
            EXPECT_EQ(layout == Layout::Resort ? attendance::formatResort(v) : attendance::formatPowerkey(v), want);
        }
    }
}

// Scrambling changes the bytes before the line end and keeps the CRLF. It puts no zero byte into
// the line, and applying it a second time gives back the original.
TEST(ExportLayouts, Scrambling) {
    std::string s = "abc\r\n";
    attendance::scrambleRecord(s);
    EXPECT_EQ(s, "ddd\r\n");
    const std::string original = attendance::formatPowerkey(arrival());
    std::string twice = original;
    attendance::scrambleRecord(twice);
    EXPECT_NE(twice, original);
    EXPECT_EQ(twice.find('\0'), std::string::npos);
    EXPECT_EQ(twice.substr(twice.size() - 2), "\r\n");
    attendance::scrambleRecord(twice);
    EXPECT_EQ(twice, original);
}

TEST(ExportLayouts, FileNames) {
    const long day = text::dayFromParts(5, 3, 2003);
    // A period file is named yyyymmdd.DAT; a hand-over file is named _yymmdd.DAT. Day number 0
    // gives 991230.
    EXPECT_EQ(attendance::periodFileName("/x", day), "/x/20030305.DAT");
    EXPECT_EQ(attendance::bufferFileName("/x"), "/x/_EXPORT_BUFFER.TMP");
    EXPECT_EQ(attendance::handOverFileName("/x", day), "/x/_030305.DAT");
    EXPECT_EQ(attendance::handOverFileName("/x", 0), "/x/_991230.DAT");
    // 07:58 is (7·3600 + 58·60)·1000 = 28 680 000 ms.
    EXPECT_EQ(attendance::timeToMs("07:58"), (7 * 3600 + 58 * 60) * 1000L);
}

TEST(ExportFiles, CodePageAndScramblingInTheFile) {
    struct {
        int codePage;
        bool scramble;
    } cases[] = {{1250, false}, {852, false}, {852, true}, {1250, true}};
    for (const auto& c : cases) {
        AttendanceStation st(false);
        ExportSettings s = st.plain();
        s.codePage = c.codePage;
        s.scramble = c.scramble;
        Direct e(s);
        e.write(arrival());
        // The line is converted to code page 852 first and scrambled after. Scrambling changes the
        // bytes, so the order of these two steps decides the file's content.
        std::string expected = attendance::formatPowerkey(arrival());
        if (c.codePage == 852) expected = text::cp1250ToCp852(expected);
        if (c.scramble) attendance::scrambleRecord(expected);
        EXPECT_EQ(st.file("20030305.DAT"), expected) << c.codePage << c.scramble;
    }
    // "ř" of "Příchod" is 0xF8 in Windows-1250 and 0xFD in code page 852.
    AttendanceStation st(false);
    ExportSettings s = st.plain();
    s.codePage = 852;
    Direct e(s);
    e.write(arrival());
    const std::string f = st.file("20030305.DAT");
    ASSERT_GT(f.size(), 20u);
    EXPECT_NE(f.find("P\xFD\xA1"
                     "chod"),
              std::string::npos);
}

TEST(ExportFiles, MissingCodePageSettingMeans852AndResortIgnoresCase) {
    AttendanceStation st(false);
    // With only Format=Resort written, read() gives code page 852, the Resort layout, detection 1
    // and the station's export directory.
    ASSERT_TRUE(settings().writeString("EXPORT", "Format", "Resort"));
    ExportSettings s = ExportSettings::read();
    EXPECT_EQ(s.codePage, 852);
    EXPECT_EQ(s.layout, Layout::Resort);
    EXPECT_EQ(s.detection, 1);
    EXPECT_EQ(s.directory, st.exportDir);
    // A format text that is not Resort, such as POWERKEYX, reads as Powerkey.
    ASSERT_TRUE(settings().writeString("EXPORT", "Format", "POWERKEYX"));
    EXPECT_EQ(ExportSettings::read().layout, Layout::Powerkey);
}

TEST(ExportFiles, DailyAndMonthlyFiles) {
    const long d5 = text::dayFromParts(5, 3, 2003), d20 = text::dayFromParts(20, 3, 2003),
               a1 = text::dayFromParts(1, 4, 2003);
    const std::string r5 = attendance::formatPowerkey(arrival(d5)), r20 = attendance::formatPowerkey(arrival(d20)),
                      r1 = attendance::formatPowerkey(arrival(a1));
    {
        AttendanceStation st(false);
        Direct e(st.plain());
        // With the default fragmentation each record goes to the file of its own day, appended
        // there: two 5 March records in one file, 20 March in another.
        e.write(arrival(d5));
        e.write(arrival(d5));
        e.write(arrival(d20));
        EXPECT_EQ(st.file("20030305.DAT"), r5 + r5);
        EXPECT_EQ(st.file("20030320.DAT"), r20);
    }
    {
        AttendanceStation st(false);
        ExportSettings s = st.plain();
        // Fragmentation 1 gives one file per month, named after its first record's day: 5 and 20
        // March go to 20030305.DAT, and 1 April starts 20030401.DAT.
        s.fragmentation = 1;
        {
            Direct e(s);
            e.write(arrival(d5));
            e.write(arrival(d20));
            e.write(arrival(a1));
        }
        EXPECT_EQ(st.file("20030305.DAT"), r5 + r20);
        EXPECT_EQ(st.file("20030401.DAT"), r1);
        // A restart within the month starts a file named after its first record's day.
        Direct restarted(s);
        restarted.write(arrival(d20));
        EXPECT_EQ(st.file("20030320.DAT"), r20);
        EXPECT_EQ(st.files(), (std::vector<std::string>{"20030305.DAT", "20030320.DAT", "20030401.DAT"}));
    }
}

// A monthly file is the file of one month of one year: the same month of the next year starts its
// own file, online and in the batch's exporter alike.
TEST(ExportFiles, MonthlyFilesAreTheMonthsOfOneYear) {
    const long april3 = text::dayFromParts(7, 4, 2003), april4 = text::dayFromParts(8, 4, 2004),
               may4 = text::dayFromParts(2, 5, 2004);
    struct {
        const char* name;
        std::vector<long> days;
        std::vector<std::string> files;
    } cases[] = {
        {"April of two years", {april3, april4}, {"20030407.DAT", "20040408.DAT"}},
        {"April, then May of the next year", {april3, may4, april4}, {"20030407.DAT", "20040408.DAT", "20040502.DAT"}},
        {"one April", {april3, april3 + 1}, {"20030407.DAT"}},
    };
    // The three cases are April 2003 then April 2004 (two files), April 2003, May 2004, April 2004
    // (three files), and two days of one April (one file).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttendanceStation st(false);
        ExportSettings s = st.plain();
        s.fragmentation = 1;
        {
            Direct e(s);
            for (long d : c.days) e.write(arrival(d));
        }
        EXPECT_EQ(st.files(), c.files);
        for (long d : c.days) {
            const std::string r = attendance::formatPowerkey(arrival(d));
            size_t holding = 0;
            // Counts the files holding this record; each record must be in exactly one of them.
            for (const auto& f : st.files()) holding += st.file(f).find(r) != std::string::npos ? 1u : 0u;
            EXPECT_EQ(holding, 1u) << r;
        }
    }
}

// A buffer file left by an earlier run is handed over under the day its own records carry, in
// every layout, code page and scrambling (the new exporter has written nothing yet).
TEST(ExportFiles, ALeftoverBufferIsHandedOverUnderItsRecordsDay) {
    struct {
        Layout layout;
        int codePage;
        bool scramble;
    } cases[] = {
        {Layout::Powerkey, 1250, false},
        {Layout::Powerkey, 852, true},
        {Layout::Resort, 852, false},
        {Layout::Resort, 1250, true},
    };
    for (const auto& c : cases) {
        // Packs layout, code page and scrambling into one number, so a failing case can be told
        // apart.
        SCOPED_TRACE(static_cast<int>(c.layout) * 10000 + c.codePage * 10 + c.scramble);
        AttendanceStation st(false);
        ExportSettings s = st.plain();
        s.buffer = true;
        s.layout = c.layout;
        s.codePage = c.codePage;
        s.scramble = c.scramble;
        {
            // This exporter ends with both records still in the buffer file. The hand-over below
            // is named after kDay (5 March 2003), although the buffer begins with a record of the
            // day before.
            Direct before(s);  // ends before its first hand-over
            before.write(arrival(kDay - 1));
            before.write(departure(kDay));
        }
        const std::string leftover = st.file("_EXPORT_BUFFER.TMP");
        ASSERT_FALSE(leftover.empty());
        Direct after(s);
        after.writeOutput();
        EXPECT_EQ(st.files(), std::vector<std::string>{"_030305.DAT"});
        // The hand-over file has the same bytes as the buffer file: nothing is formatted,
        // converted or scrambled again.
        EXPECT_EQ(st.file("_030305.DAT"), leftover);
        EXPECT_TRUE(st.messages.shown.empty());
    }
}

TEST(ExportFiles, BufferFileHandOver) {
    AttendanceStation st(false);
    ExportSettings s = st.plain();
    s.buffer = true;
    uint32_t now = 1000;
    Direct e(s);
    // The tick source is a counter driven by the test in milliseconds, so each step of the
    // hand-over timing is set exactly.
    e.setTickSource([&] { return now; });
    EXPECT_TRUE(e.dataReady());
    const std::string r = attendance::formatPowerkey(arrival());
    e.write(arrival());
    EXPECT_EQ(st.files(), std::vector<std::string>{"_EXPORT_BUFFER.TMP"});
    // After the hand-over only _030305.DAT is left; the buffer file is gone.
    e.writeOutput();  // the first check hands over at once
    EXPECT_EQ(st.files(), std::vector<std::string>{"_030305.DAT"});
    EXPECT_EQ(st.file("_030305.DAT"), r);

    e.write(arrival());
    // Hand-over at 1000: the check at 60999 does nothing. At 61000 a hand-over is due, but
    // _030305.DAT is still there, so the buffer keeps the new records and grows to r + r.
    now += 59999;
    e.writeOutput();  // less than a minute later: nothing
    EXPECT_TRUE(st.exists("_EXPORT_BUFFER.TMP"));
    now += 1;
    e.writeOutput();  // a minute later, but the evaluation program has not taken the last file
    EXPECT_TRUE(st.exists("_EXPORT_BUFFER.TMP"));
    e.write(arrival());
    EXPECT_EQ(st.file("_EXPORT_BUFFER.TMP"), r + r);
    std::filesystem::remove(st.exportDir + "/_030305.DAT");
    // At 91000, 30 s after the check at 61000, nothing happens. At 121000 the hand-over goes
    // ahead, so the minute is counted from that last due check.
    now += 30000;
    e.writeOutput();
    EXPECT_TRUE(st.exists("_EXPORT_BUFFER.TMP"));
    now += 30000;
    e.writeOutput();
    EXPECT_EQ(st.files(), std::vector<std::string>{"_030305.DAT"});
    EXPECT_EQ(st.file("_030305.DAT"), r + r);

    // Across the wrap of the 32-bit tick counter.
    now = 0xFFFFF000u;
    e.write(arrival(kDay + 1));
    std::filesystem::remove(st.exportDir + "/_030305.DAT");
    e.writeOutput();
    EXPECT_TRUE(st.exists("_030306.DAT"));
    e.write(arrival(kDay + 2));
    // Across the wrap, 0x00000100 - 0xFFFFF000 is 0x1000 + 0x100 = 4352 ms in 32-bit arithmetic,
    // so no hand-over is due yet.
    now = 0x00000100u;  // 4352 ms later
    e.writeOutput();
    EXPECT_TRUE(st.exists("_EXPORT_BUFFER.TMP"));
    // 0x1000 + 0xEB00 = 64 256 ms, which is due. _030307.DAT does not exist yet, so the hand-over
    // goes ahead while _030306.DAT is still present.
    now = 0x0000EB00u;  // 64256 ms after the last hand-over
    e.writeOutput();
    EXPECT_TRUE(st.exists("_030307.DAT"));
    EXPECT_FALSE(st.exists("_EXPORT_BUFFER.TMP"));
    EXPECT_TRUE(st.messages.shown.empty());
}

// With online export off, the buffer setting has no effect and the record goes straight to its day
// file.
TEST(ExportFiles, BufferOnlyOnline) {
    AttendanceStation st(false);
    ExportSettings s = st.plain();
    s.buffer = true;
    s.online = false;
    Direct e(s);
    e.write(arrival());
    EXPECT_EQ(st.files(), std::vector<std::string>{"20030305.DAT"});
}

TEST(ExportFiles, RecordsKeptWhileTheFileCannotBeOpened) {
    AttendanceStation st(false);
    const std::string gone = st.exportDir + "/share";
    ExportSettings s = st.plain();
    s.directory = gone;
    const long d6 = kDay + 1;
    auto read = [&](const std::string& name) {
        std::ifstream in(gone + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    {
        // The export directory does not exist, so all three records are kept. Only one message
        // reports the outage; it starts with the error heading and names the first file path.
        Direct e(s);
        e.write(arrival(kDay, "07:00"));
        e.write(departure(kDay, "07:01"));
        e.write(arrival(d6, "07:02"));
        EXPECT_EQ(e.keptRecords(), 3u);
        ASSERT_EQ(st.messages.shown.size(), 1u);  // one report per outage
        EXPECT_EQ(st.messages.shown[0].rfind("Chyba: Nelze otevrít soubor pro export\n"_cz, 0), 0u)
            << st.messages.shown[0];
        EXPECT_NE(st.messages.shown[0].find(gone + "/20030305.DAT"), std::string::npos);
        e.writeOutput();  // still gone: no second report
        EXPECT_EQ(st.messages.shown.size(), 1u);
        EXPECT_TRUE(e.dataReady());

        // Once the directory exists, writeOutput writes the three kept records in order to their
        // day files and reports the recovery once, with the count 3.
        std::filesystem::create_directories(gone);
        e.writeOutput();
        EXPECT_EQ(e.keptRecords(), 0u);
        ASSERT_EQ(st.messages.shown.size(), 2u);  // and one report of the recovery
        EXPECT_NE(st.messages.shown[1].find("3"), std::string::npos);
        EXPECT_EQ(read("20030305.DAT"), attendance::formatPowerkey(arrival(kDay, "07:00")) +
                                            attendance::formatPowerkey(departure(kDay, "07:01")));
        EXPECT_EQ(read("20030306.DAT"), attendance::formatPowerkey(arrival(d6, "07:02")));

        // Gone again: the next record is kept and written, in order, before the one after it.
        std::filesystem::remove_all(gone);
        // The new departure is kept, and this new outage gets its own message. When the directory
        // is back, the next write first writes the kept departure, then the arrival, and reports
        // the recovery.
        e.write(departure(d6, "16:00"));
        EXPECT_EQ(st.messages.shown.size(), 3u);
        std::filesystem::create_directories(gone);
        e.write(arrival(d6, "16:30"));
        EXPECT_EQ(e.keptRecords(), 0u);
        EXPECT_EQ(st.messages.shown.size(), 4u);
    }
    // remove_all also deleted the first 20030306.DAT, so that file now holds only the two later
    // records.
    EXPECT_EQ(read("20030306.DAT"),
              attendance::formatPowerkey(departure(d6, "16:00")) + attendance::formatPowerkey(arrival(d6, "16:30")));
}

// Records kept from an outage outlive the program: they wait in a file beside the private tables
// and, after the next start, are written in order before the next record.
TEST(ExportFiles, RecordsKeptSurviveTheProgramsEnd) {
    AttendanceStation st;
    const std::string share = st.exportDir + "/share";
    ExportSettings s = st.plain();
    s.directory = share;
    // The kept records live in a file in the station's private directory, under the exporter's
    // fixed name.
    s.keptFile = st.dir.path() + "/" + attendance::EXPORTER::kKeptFileName;
    auto read = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    // Each restart opens a new exporter, which must read the kept file back and report how many
    // records it holds.
    auto restart = [&](size_t expectKept) {
        auto e = std::make_unique<Direct>(s);
        std::string cause;
        EXPECT_TRUE(e->open(cause)) << cause;
        EXPECT_EQ(e->keptRecords(), expectKept);
        return e;
    };
    const long d6 = kDay + 1;
    {
        auto e = restart(0);
        e->write(arrival(kDay, "07:00"));
        e->write(departure(d6, "07:01"));
        e->write(arrival(kDay, "07:02"));
        EXPECT_EQ(e->keptRecords(), 3u);
    }  // the program ends during the outage
    // Of the two messages from this run, the second names the kept file.
    ASSERT_EQ(st.messages.shown.size(), 2u);
    EXPECT_NE(st.messages.shown[1].find(s.keptFile), std::string::npos) << st.messages.shown[1];

    // Back, but the second record's file cannot be opened: the first is written, and the file
    // keeps only the other two.
    std::filesystem::create_directories(share + "/20030306.DAT");
    {
        st.messages.shown.clear();
        auto e = restart(3);
        e->writeOutput();
        EXPECT_EQ(e->keptRecords(), 2u);
        ASSERT_EQ(st.messages.shown.size(), 1u);  // the outage goes on: said again in this run
        EXPECT_NE(st.messages.shown[0].find(share + "/20030306.DAT"), std::string::npos);
    }
    EXPECT_EQ(read(share + "/20030305.DAT"), attendance::formatPowerkey(arrival(kDay, "07:00")));

    // A program stopped in the middle of keeping a record leaves a torn entry: the whole ones count.
    std::ofstream(s.keptFile, std::ios::app | std::ios::binary) << "24 40\n/tmp/";
    std::filesystem::remove(share + "/20030306.DAT");
    st.messages.shown.clear();
    {
        auto e = restart(2);
        ASSERT_EQ(st.messages.shown.size(), 1u);
        EXPECT_NE(st.messages.shown[0].find("poškozen"_cz), std::string::npos) << st.messages.shown[0];
        // The new record makes the two kept ones go first. The recovery message carries their
        // count, 2, and afterwards the kept file is deleted.
        e->write(arrival(d6, "08:00"));
        EXPECT_EQ(e->keptRecords(), 0u);
        ASSERT_EQ(st.messages.shown.size(), 2u);  // the recovery, once
        EXPECT_NE(st.messages.shown[1].find(" 2 "), std::string::npos) << st.messages.shown[1];
    }
    EXPECT_EQ(read(share + "/20030305.DAT"),
              attendance::formatPowerkey(arrival(kDay, "07:00")) + attendance::formatPowerkey(arrival(kDay, "07:02")));
    EXPECT_EQ(read(share + "/20030306.DAT"),
              attendance::formatPowerkey(departure(d6, "07:01")) + attendance::formatPowerkey(arrival(d6, "08:00")));
    EXPECT_FALSE(std::filesystem::exists(s.keptFile));
    EXPECT_EQ(st.messages.shown.size(), 2u);
}

// An empty directory must not turn into a path at the root. The record is kept, and the message
// says that no export directory is set.
TEST(ExportFiles, NoDirectoryNeverMeansTheRootDirectory) {
    AttendanceStation st(false);
    ExportSettings s = st.plain();
    s.directory.clear();
    Direct e(s);
    e.write(arrival());
    EXPECT_EQ(e.keptRecords(), 1u);
    EXPECT_FALSE(std::filesystem::exists("/20030305.DAT"));
    ASSERT_EQ(st.messages.shown.size(), 1u);
    EXPECT_NE(st.messages.shown[0].find("Adresář pro export není nastaven."_cz), std::string::npos);
}

// No writeOutput is called here: writing the third record once the directory exists writes the two
// kept records first, so all three appear in order.
TEST(ExportFiles, RecordsKeptAreWrittenBeforeTheNextOne) {
    AttendanceStation st(false);
    const std::string gone = st.exportDir + "/share";
    ExportSettings s = st.plain();
    s.directory = gone;
    Direct e(s);
    e.write(arrival(kDay, "07:00"));
    e.write(departure(kDay, "07:01"));
    std::filesystem::create_directories(gone);
    e.write(arrival(kDay, "07:02"));
    std::ifstream in(gone + "/20030305.DAT", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), attendance::formatPowerkey(arrival(kDay, "07:00")) +
                            attendance::formatPowerkey(departure(kDay, "07:01")) +
                            attendance::formatPowerkey(arrival(kDay, "07:02")));
}

}  // namespace
}  // namespace vrx::test
