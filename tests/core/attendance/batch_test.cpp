// The batch export: a range of days of the full operating log rewritten into the period files.
#include <gtest/gtest.h>

#include <fstream>

#include "attendance/batch.h"
#include "attendance_fixture.h"

namespace vrx::test {
namespace {

std::string v30(const char* time, const char* word) {
    return placed(
        {{0, time}, {29, "0"}, {30, "1"}, {32, "Dvere"}, {38, "1"}, {40, word}, {55, "12 PRISTUP POVOLEN"}});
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

}  // namespace
}  // namespace vrx::test
