// The batch export: a range of days of the full operating log rewritten into the period files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "attendance/batch.h"
#include "attendance_fixture.h"
#include "text/strutil.h"

namespace vrx::test {
namespace {

std::string v30(const char* time, const char* word) {
    return placed({{0, time}, {29, "0"}, {30, "1"}, {32, "Dvere"}, {38, "1"}, {40, word}, {55, "12 PRISTUP POVOLEN"}});
}

class BatchExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(settings().writeNumber("EXPORT", "Kod", 1250));
        ASSERT_TRUE(settings().writeNumber("EXPORT", "Online", 1));  // a batch is never online
        ASSERT_TRUE(history.open(0, 1, 1));
    }
    void add(long day, const std::string& text) {
        history.clearRecord();
        history.rec.Cislo = ++number;
        history.rec.Datum = day;
        setText(history.rec.Retezec, text);
        ASSERT_TRUE(history.save(1));
    }
    void stale(const std::string& name) { std::ofstream(st.exportDir + "/" + name) << "stale\r\n"; }

    AttendanceStation st;
    TABHISTOR history;
    int number = 0;
};

TEST_F(BatchExport, RangeByDaysReplacesThePeriodFiles) {
    const long d1 = text::dayFromParts(30, 11, 2003), d2 = d1 + 1, d3 = d1 + 2;
    add(d2, v30("07:00", "PRICHOD"));
    add(d1, v30("06:00", "PRICHOD"));  // stored later, exported in date order
    add(d2, "07:30 a line that is no access");
    add(d3, v30("08:00", "PRICHOD"));
    stale("20031130.DAT");
    stale("20031201.DAT");
    stale("20031202.DAT");
    long first = 0, last = 0;
    ASSERT_TRUE(attendance::historyDayRange(history, first, last));
    EXPECT_EQ(first, d1);
    EXPECT_EQ(last, d3);

    const auto r = attendance::batchExport(history, 4, d1, d2);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.walked, 3);
    EXPECT_EQ(st.file("20031130.DAT"), "30;11;2003;6;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz);
    EXPECT_EQ(st.file("20031201.DAT"), "1;12;2003;7;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz);
    EXPECT_EQ(st.file("20031202.DAT"), "stale\r\n");  // outside the range
    // Presence is not the batch's business.
    EXPECT_FALSE(st.code(12).Pritomen);
    EXPECT_FALSE(st.exists("_EXPORT_BUFFER.TMP"));
}

TEST_F(BatchExport, ByMonthsAndWithoutVariant) {
    ASSERT_TRUE(settings().writeNumber("EXPORT", "Fragmentace", 1));
    const long n30 = text::dayFromParts(30, 11, 2003), d10 = text::dayFromParts(10, 12, 2003);
    add(n30, v30("06:00", "PRICHOD"));
    add(d10, v30("07:00", "PRICHOD"));
    add(d10 + 1, v30("08:00", "PRICHOD"));
    stale("20031210.DAT");
    // From December on: the December file is deleted before its first record.
    auto r = attendance::batchExport(history, 4, d10, text::kLastDay);
    EXPECT_EQ(r.walked, 2);
    EXPECT_EQ(st.file("20031210.DAT"),
              "10;12;2003;7;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz
              "11;12;2003;8;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz);
    EXPECT_FALSE(st.exists("20031130.DAT"));
    // A panel type without a variant takes the range's records out of the period files and writes
    // nothing; the 11th lies after the range and stays.
    r = attendance::batchExport(history, 2, -1, d10);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(st.files(), std::vector<std::string>{"20031210.DAT"});
    EXPECT_EQ(st.file("20031210.DAT"), "11;12;2003;8;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz);
    // An unparsable end exports nothing.
    stale("20031130.DAT");
    r = attendance::batchExport(history, 4, -1, -1);
    EXPECT_EQ(r.walked, 0);
    EXPECT_EQ(st.file("20031130.DAT"), "stale\r\n");
}

// Repeating a range gives the same files with the same bytes, and a range overlapping an earlier
// batch leaves each record in one file and keeps the earlier records outside it. The month and
// the day begin with records that are no card events, so the files are named after later days.
TEST_F(BatchExport, RepeatedAndOverlappingRangesLeaveEachRecordOnce) {
    const long m1 = text::dayFromParts(1, 3, 2003), m5 = text::dayFromParts(5, 3, 2003),
               m20 = text::dayFromParts(20, 3, 2003), m31 = text::dayFromParts(31, 3, 2003),
               a2 = text::dayFromParts(2, 4, 2003), y4 = text::dayFromParts(8, 3, 2004);
    add(m1, "00:10 Obnova poruchy");
    add(m5, "06:00 Alarm zona 3");
    add(m5, v30("07:58", "PRICHOD"));
    add(m5, v30("16:02", "ODCHOD"));
    add(m20, v30("07:00", "PRICHOD"));
    add(m31, v30("07:10", "PRICHOD"));
    add(a2, "05:00 Alarm zona 1");
    add(a2, v30("07:20", "PRICHOD"));
    add(y4, v30("07:30", "PRICHOD"));  // March of the next year: a file of its own
    // Reader 11 is an arrival reader: the word in the line gives only the event number.
    const auto rec = [](long day, const char* time, int event = 1) {
        const auto d = text::dayToParts(day);
        return text::format("%d;%d;%d;%d;%d;11;0012;%d;Příchod;Jan;Novák\r\n"_cz, d.day, d.month, d.year,
                            std::atoi(time), std::atoi(time + 3), event);
    };
    const std::string r5 = rec(m5, "07:58") + rec(m5, "16:02", 2), r20 = rec(m20, "07:00"), r31 = rec(m31, "07:10"),
                      ra2 = rec(a2, "07:20"), ry4 = rec(y4, "07:30");
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Run {
        long start, end;
        Files files;  // the whole export directory afterwards
    };
    struct {
        const char* name;
        int fragmentation;
        std::vector<Run> runs;
    } cases[] = {
        {"by months",
         1,
         {{m1, m31, {{"20030305.DAT", r5 + r20 + r31}}},
          {m1, m31, {{"20030305.DAT", r5 + r20 + r31}}},
          {m20, a2, {{"20030305.DAT", r5}, {"20030320.DAT", r20 + r31}, {"20030402.DAT", ra2}}},
          {m20, a2, {{"20030305.DAT", r5}, {"20030320.DAT", r20 + r31}, {"20030402.DAT", ra2}}},
          {m1, y4, {{"20030305.DAT", r5 + r20 + r31}, {"20030402.DAT", ra2}, {"20040308.DAT", ry4}}},
          // Inside the earlier file's days: the records keep the order of their days.
          {m5, m20, {{"20030305.DAT", r5 + r20 + r31}, {"20030402.DAT", ra2}, {"20040308.DAT", ry4}}}}},
        {"by days",
         0,
         {{m1, m31, {{"20030305.DAT", r5}, {"20030320.DAT", r20}, {"20030331.DAT", r31}}},
          {m1, m31, {{"20030305.DAT", r5}, {"20030320.DAT", r20}, {"20030331.DAT", r31}}},
          {m20, a2, {{"20030305.DAT", r5}, {"20030320.DAT", r20}, {"20030331.DAT", r31}, {"20030402.DAT", ra2}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.reset();
        ASSERT_TRUE(settings().writeNumber("EXPORT", "Fragmentace", c.fragmentation));
        int n = 0;
        for (const auto& run : c.runs) {
            SCOPED_TRACE(++n);
            const auto r = attendance::batchExport(history, 4, run.start, run.end);
            ASSERT_FALSE(r.failed || r.stopped) << r.cause;
            Files files;
            for (const auto& name : st.files()) files.emplace_back(name, st.file(name));
            EXPECT_EQ(files, run.files);
        }
    }
}

// The batch keeps each file open and writes it in large pieces; the files must hold exactly what
// the record-by-record writing of the same lines gives: over several days and a month's turn, with
// more records per day than one piece holds, in code page 852, scrambled, Resort layout.
TEST_F(BatchExport, SameFilesAsWritingEachRecord) {
    ASSERT_TRUE(settings().writeString("EXPORT", "Format", "RESORT"));
    ASSERT_TRUE(settings().writeNumber("EXPORT", "Kod", 852));
    ASSERT_TRUE(settings().writeNumber("EXPORT", "Sifrovat", 1));
    const long d0 = text::dayFromParts(29, 11, 2003);
    std::vector<std::pair<long, std::string>> lines;
    for (int i = 0; i < 9000; ++i) {
        const long day = d0 + i / 3000;
        const std::string time = text::format("%02d:%02d", i / 60 % 24, i % 60);
        const std::string door = i % 5 == 0 ? "2" : "1";  // reader 12 departures, 11 arrivals
        const std::string who = i % 2 ? "12" : "7";
        lines.emplace_back(day, placed({{0, time},
                                        {29, "0"},
                                        {30, "1"},
                                        {32, "Dvere"},
                                        {38, door},
                                        {40, i % 5 == 0 ? "ODCHOD" : "PRICHOD"},
                                        {55, who + " PRISTUP POVOLEN"}}));
        if (i % 7 == 0) lines.emplace_back(day, lines.back().second);  // printed twice
        if (i % 3 == 0) lines.emplace_back(day, time + " Alarm zona 3");
    }
    ASSERT_TRUE(history.beginTransaction());
    for (const auto& [day, text] : lines) add(day, text);
    ASSERT_TRUE(history.commitTransaction());

    const auto r = attendance::batchExport(history, 4, -1, text::kLastDay);
    ASSERT_FALSE(r.failed);
    ASSERT_FALSE(r.stopped) << r.cause;
    EXPECT_EQ(r.walked, static_cast<long>(lines.size()));
    const std::vector<std::string> names = st.files();
    ASSERT_EQ(names, (std::vector<std::string>{"20031129.DAT", "20031130.DAT", "20031201.DAT"}));
    std::vector<std::string> batch;
    for (const auto& n : names) batch.push_back(st.file(n));
    EXPECT_GT(batch[1].size(), 100000u);  // more than one piece
    st.reset();

    attendance::ExportSettings s = attendance::ExportSettings::read();
    s.online = false;
    bool failed = true;
    std::string cause;
    {
        auto single = attendance::createExporter(4, s, failed, cause);
        ASSERT_FALSE(failed) << cause;
        for (const auto& [day, text] : lines) single->process(day, text);
    }
    ASSERT_EQ(st.files(), names);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(st.file(names[i]) == batch[i]) << names[i];
}

// Nothing is reported as done that was not written: the cause names the file and the reason, and
// the walk stops there.
TEST_F(BatchExport, FailuresStopTheBatchWithTheirCause) {
    const long d1 = text::dayFromParts(30, 11, 2003), d2 = d1 + 1;
    add(d1, v30("06:00", "PRICHOD"));
    add(d2, "06:30 a line that is no access");
    add(d2 + 1, v30("07:00", "PRICHOD"));
    add(d2 + 1, v30("08:00", "PRICHOD"));

    // The export directory is gone.
    std::filesystem::remove_all(st.exportDir);
    auto r = attendance::batchExport(history, 4, -1, text::kLastDay);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.cause, st.exportDir + "/20031130.DAT: " + std::strerror(ENOENT));
    EXPECT_EQ(r.walked, 1);

    // A period file that cannot be deleted would take the new records after its old ones.
    std::filesystem::create_directories(st.exportDir + "/20031201.DAT/x");
    r = attendance::batchExport(history, 4, -1, text::kLastDay);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.cause, st.exportDir + "/20031201.DAT: " + std::strerror(ENOTEMPTY));
    EXPECT_EQ(st.file("20031130.DAT"), "30;11;2003;6;0;11;0012;1;Příchod;Jan;Novák\r\n"_cz);  // on disk
    std::filesystem::remove_all(st.exportDir + "/20031201.DAT");

    // A write the device refuses (by months the file is named after the first day written, so the
    // deletion at the month's first walked day leaves it).
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(settings().writeNumber("EXPORT", "Fragmentace", 1));
    std::filesystem::create_symlink("/dev/full", st.exportDir + "/20031202.DAT");
    r = attendance::batchExport(history, 4, d2, text::kLastDay);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.cause, st.exportDir + "/20031202.DAT: " + std::strerror(ENOSPC));
}

}  // namespace
TEST_F(BatchExport, EmptyCodeAndReaderTablesAreNoReadError) {
    {
        TABKODY k;
        ASSERT_TRUE(k.create());
        TABCTECKY c;
        ASSERT_TRUE(c.create());
    }
    const long d1 = text::dayFromParts(30, 11, 2003);
    add(d1, v30("06:00", "PRICHOD"));
    const auto r = attendance::batchExport(history, 4, d1, d1);
    EXPECT_FALSE(r.failed) << r.cause;
    EXPECT_FALSE(r.stopped) << r.cause;
    EXPECT_EQ(r.walked, 1);
}

}  // namespace vrx::test
