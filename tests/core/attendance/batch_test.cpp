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
    // A panel type without a variant deletes the period files and writes nothing.
    r = attendance::batchExport(history, 2, -1, d10);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(st.files(), std::vector<std::string>{});
    // An unparsable end exports nothing.
    stale("20031130.DAT");
    r = attendance::batchExport(history, 4, -1, -1);
    EXPECT_EQ(r.walked, 0);
    EXPECT_EQ(st.file("20031130.DAT"), "stale\r\n");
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
