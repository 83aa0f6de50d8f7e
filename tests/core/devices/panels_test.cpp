// The decoders of DIGIPLEX, APLEX, ORBIT, LOOP 500, CONCEPT and ESSER panels.
#include "devices/panels.h"
#include "device_testutil.h"

namespace vrx::test {
namespace {

using ::testing::ElementsAre;

// Pairs a name used in failure traces with a factory for one decoder type.
struct Maker {
    const char* name;
    std::unique_ptr<DEVICE> (*make)(long date, std::unique_ptr<LINE_READER> reader);
};

// Builds decoder T from a start date and a reader, with 0 as the middle constructor argument.
template <class T>
std::unique_ptr<DEVICE> makeDecoder(long date, std::unique_ptr<LINE_READER> reader) {
    return std::make_unique<T>(date, 0, std::move(reader));
}

class Panels : public DeviceTest {
  protected:
    // Each call gives the decoder a fresh ScriptedReader and keeps its raw pointer in reader, so
    // the test feeds the newest decoder.
    std::unique_ptr<DEVICE> create(const Maker& m, long date) {
        auto r = std::make_unique<ScriptedReader>();
        reader = r.get();
        return m.make(date, std::move(r));
    }
};

// DIGIPLEX, LOOP500, CONCEPT and ESSER check their start date against today when built; APLEX and
// ORBIT keep whatever date they are given.
TEST_F(Panels, TwentyDayRuleAtConstruction) {
    const long today = day(15, 3, 2024);
    struct Case {
        Maker maker;
        bool rule;
    };
    const Case decoders[] = {
        {{"DIGIPLEX", makeDecoder<DIGIPLEX>}, true}, {{"LOOP500", makeDecoder<LOOP500>}, true},
        {{"CONCEPT", makeDecoder<CONCEPT>}, true},   {{"ESSER", makeDecoder<ESSER>}, true},
        {{"APLEX", makeDecoder<APLEX>}, false},      {{"ORBIT", makeDecoder<ORBIT>}, false},
    };
    for (const Case& c : decoders) {
        for (long offset : {-1000L, -30L, -21L, -20L, 0L, 20L, 21L}) {
            SCOPED_TRACE(std::string(c.maker.name) + " " + std::to_string(offset));
            auto dev = create(c.maker, today + offset);
            // A rule decoder replaces a start date more than 20 days from today, in either
            // direction, with today: today-21 and today+21 become today, while today-20 and
            // today+20 stay.
            bool reset = c.rule && (offset > 20 || offset < -20);
            EXPECT_EQ(dev->currentDate(), reset ? today : today + offset);
        }
        SCOPED_TRACE(c.maker.name);
        // Date 1 lies far in the past, so rule decoders reset it to today, and the other two keep
        // 1.
        EXPECT_EQ(create(c.maker, 1)->currentDate(), c.rule ? today : 1);
    }
    // The reset is not recorded.
    EXPECT_EQ(storedDate(), "");
}

TEST_F(Panels, StalePauseDatesFirstEventsToday) {
    auto dev = create({"ESSER", makeDecoder<ESSER>}, day(14, 2, 2024));
    // The ESSER start a month back is reset to today (15.3.2024) at construction, so this short
    // line, which has no date column, is stamped with today.
    EXPECT_THAT(run(*dev, *reader, "Alarm Melder 12/3\n"), ElementsAre(Event{day(15, 3, 2024), "Alarm Melder 12/3"}));
}

// A DIGIPLEX line reads "YYYY/MM/DD " and then the text from column 11. The date is taken only
// when it is a real day no earlier than the current date; otherwise the start date stays, but the
// first 11 columns are still cut off. A space-padded day (" 1") reads as 1, and a line with no
// date part still gives one event with empty text.
TEST_F(Panels, Digiplex) {
    const long start = day(10, 3, 2024);
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    const Case cases[] = {
        {"2024/03/15 10:15 Alarm zona 3", "10:15 Alarm zona 3", day(15, 3, 2024)},
        {"2024/03/09 10:15 Alarm zona 3", "10:15 Alarm zona 3", start},
        {"0000/03/15 10:15 Alarm", "10:15 Alarm", start},
        {"2024/13/15 10:15 Alarm", "10:15 Alarm", start},
        {"2024/02/30 10:15 Alarm", "10:15 Alarm", start},
        {"2024/04/32 10:15 Alarm", "10:15 Alarm", start},
        {"2024/3/5 - 10:15 Alarm", "10:15 Alarm", start},  // no day at column 8
        {"2024/04/ 1 10:15 Alarm", "10:15 Alarm", day(1, 4, 2024)},
        {"Porucha", "", start},
        {"", "", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh decoder for each case keeps a date taken in one case from moving the start of
        // the next.
        auto dev = make<DIGIPLEX>(start);
        EXPECT_THAT(run(*dev, *reader, c.line + "\r\n"), ElementsAre(Event{c.date, c.text}));
    }
}

// APLEX reads "DD.MM.YY " with a two-digit year, so "25" gives 2025. The text starts at column 9
// whether or not the date is accepted, and a line too short for the date gives empty text.
TEST_F(Panels, Aplex) {
    const long start = day(10, 3, 2024);
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    const Case cases[] = {
        {"15.03.24 Alarm zona 3", "Alarm zona 3", day(15, 3, 2024)},
        {"01.01.25 Alarm", "Alarm", day(1, 1, 2025)},
        {"09.03.24 Alarm", "Alarm", start},
        {"00.03.24 Alarm", "Alarm", start},
        {"15.13.24 Alarm", "Alarm", start},
        {"31.04.24 Alarm", "Alarm", start},
        {"ab.cd.ef Alarm", "Alarm", start},
        {"15.03", "", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto dev = make<APLEX>(start);
        // Each record is sent after a form-feed byte (0x0C) and ends with CRLF.
        EXPECT_THAT(run(*dev, *reader, std::string("\x0c") + c.line + "\r\n"), ElementsAre(Event{c.date, c.text}));
    }
}

// ORBIT starts a line with an upper-case three-letter month word, then the day and a four-digit
// year; the word at index m-1 stands for month m, and the text follows the year.
TEST_F(Panels, Orbit) {
    const long start = day(1, 1, 2024);
    const char* words[] = {"LED", "UNO", "BRE", "DUB", "KVE", "CRN", "CRC", "SRP", "ZAR", "RIJ", "LIS", "PRO"};
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(words[m - 1]);
        auto dev = make<ORBIT>(start);
        // A start of 1.1.2024 is earlier than every 15th of 2024, so each month word must move the
        // date.
        EXPECT_THAT(run(*dev, *reader, std::string(words[m - 1]) + " 15 2024 Alarm zona 3\r\n"),
                    ElementsAre(Event{day(15, m, 2024), "Alarm zona 3"}));
    }
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    const Case cases[] = {
        {"bre 15 2024 Alarm zona 3", "Alarm zona 3", start},  // lower case: no month word
        {"BRE 15 24   Alarm zona 3", "Alarm zona 3", start},  // the year as printed: long past
        {"BRE 30 2023 Alarm", "Alarm", start},                // earlier
        {"UNO 30 2024 Alarm", "Alarm", start},                // no such day
        {"BRE", "", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Cases that give no usable date leave 1.1.2024 but still cut the date part off the text.
        auto dev = make<ORBIT>(start);
        EXPECT_THAT(run(*dev, *reader, c.line + "\r\n"), ElementsAre(Event{c.date, c.text}));
    }
}

// LOOP500 reads "AL DD.MM  " with the text from column 10, and the year comes from the current
// date. A 14-character line is the shortest that gives a date; 13 characters give neither a date
// nor text.
TEST_F(Panels, Loop500) {
    const long start = day(10, 3, 2024);
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    const Case cases[] = {
        {"AL 15.03  10:15 Pozar zona 1", "10:15 Pozar zona 1", day(15, 3, 2024)},
        {"AL 09.03  10:15 Pozar", "10:15 Pozar", start},
        {"AL 31.04  10:15 Pozar", "10:15 Pozar", start},
        {"AL 15.03  10:1", "10:1", day(15, 3, 2024)},  // 14 characters
        {"AL 15.03  10:", "", start},                  // 13 characters: no date, no text
        {"", "", start},
        // The panel's code page, translated before the date is read.
        {"AL 15.03  \xa0\xa1\xa2\xa3\xa4 \x82\x83\x87\x88\x91\x98\x9f\xa8\xa9 \x80\x81\xb0",
         "\xe1\xed\xf3\xfa\xf2 \xe9\xef\xe8\xec\x9e\xfd\x9d\x9a\xf8 \x80\x81\xb0", day(15, 3, 2024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto dev = make<LOOP500>(start);
        EXPECT_THAT(run(*dev, *reader, c.line + "\r\n"), ElementsAre(Event{c.date, c.text}));
    }
    // Bytes 0 to 128 must come back unchanged from translate; higher bytes are covered only by the
    // code-page case above.
    for (int b = 0; b < 256; ++b) {
        unsigned char t = LOOP500::translate(static_cast<unsigned char>(b));
        if (b <= 128) {
            EXPECT_EQ(t, b);
        }
    }
}

TEST_F(Panels, Loop500SendsXonOnceThePortIsOpen) {
    auto dev = make<LOOP500>(day(15, 3, 2024));
    // A failed open must write nothing, so the XON byte 0x11 goes out only once the port has
    // really opened.
    reader->openResult = false;
    EXPECT_FALSE(dev->openPort("COM1", 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_EQ(reader->written, "");
    reader->openResult = true;
    EXPECT_TRUE(dev->openPort("COM1", 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_EQ(reader->written, "\x11");
    EXPECT_TRUE(dev->closePort());
    // closePort also closes the reader.
    EXPECT_FALSE(reader->isOpen());
    // Other decoders send nothing.
    auto esser = make<ESSER>(day(15, 3, 2024));
    EXPECT_TRUE(esser->openPort("COM1", 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_EQ(reader->written, "");
}

// CONCEPT lines have a number at 0, a month word at 5, the day at 8, the time at 11, a zone at 17
// and the text at 22. The kept text is the time and a space, followed by the text from 22; the
// zone is dropped. The expected months are those listed per word, and an unrecognised word or an
// impossible day keeps the start date.
TEST_F(Panels, Concept) {
    const long start = day(10, 3, 2024);
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    auto line = [](std::string_view word, std::string_view dd) {
        // cols lays each string at its column and pads the gaps with spaces.
        return cols({{0, "0001"}, {5, word}, {8, dd}, {11, "10:15"}, {17, "Z001"}, {22, "Pozar zona 1"}});
    };
    const Case cases[] = {
        {line("Bre", "15"), "10:15 Pozar zona 1", day(15, 3, 2024)},
        {line("Dub", "15"), "10:15 Pozar zona 1", day(15, 4, 2024)},
        {line("Kve", "15"), "10:15 Pozar zona 1", day(15, 5, 2024)},
        {line("Lis", "15"), "10:15 Pozar zona 1", day(15, 11, 2024)},
        {line("LED", "15"), "10:15 Pozar zona 1", day(15, 11, 2024)},
        {line("Pro", "15"), "10:15 Pozar zona 1", day(15, 12, 2024)},
        {line("Rij", "15"), "10:15 Pozar zona 1", day(15, 10, 2024)},
        {line("Srp", "15"), "10:15 Pozar zona 1", day(15, 8, 2024)},
        {line("Uno", "29"), "10:15 Pozar zona 1", start},  // 29.2.2024 lies before
        {line("VeI", "15"), "10:15 Pozar zona 1", day(15, 7, 2024)},
        {line("Vec", "15"), "10:15 Pozar zona 1", day(15, 6, 2024)},
        {line("Zar", "15"), "10:15 Pozar zona 1", day(15, 9, 2024)},
        {line("Cer", "15"), "10:15 Pozar zona 1", start},
        {line("Bre", "32"), "10:15 Pozar zona 1", start},
        {line("Bre", "00"), "10:15 Pozar zona 1", start},
        {"0001 Bre15 10:15", "10:15 ", day(15, 3, 2024)},  // 16 characters
        {"0001 Bre15 10:1", "", start},                    // 15 characters: no date, no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto dev = make<CONCEPT>(start);
        // CONCEPT records start after "\n" and end at "\r", not at CRLF.
        EXPECT_THAT(run(*dev, *reader, "\n" + c.line + "\r"), ElementsAre(Event{c.date, c.text}));
    }
}

// ESSER keeps the whole line as the event text and only reads "DD.MM" at columns 34 to 38. Its
// year comes from the current date, so a day before the start, 31 April or month 13 leaves the
// start date.
TEST_F(Panels, Esser) {
    const long start = day(10, 3, 2024);
    auto line = [](std::string_view dd, std::string_view mm) {
        return cols({{0, "Alarm Melder 12/3 Zone 12"}, {34, dd}, {36, "."}, {37, mm}, {40, "10:15"}});
    };
    struct Case {
        std::string line;
        std::string text;
        long date;
    };
    const Case cases[] = {
        {line("15", "03"), line("15", "03"), day(15, 3, 2024)},
        {line("09", "03"), line("09", "03"), start},
        {line("31", "04"), line("31", "04"), start},
        {line("15", "13"), line("15", "13"), start},
        // 38 characters: the month is cut short.
        {cols({{0, "Alarm"}, {34, "15"}, {36, "."}, {37, "0"}}), cols({{0, "Alarm"}, {34, "15"}, {36, "."}, {37, "0"}}),
         start},
        {"Sch\x84"
         "rfung",
         "Scharfung", start},
        {"\x84\x84\x94", "aa\x94", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto dev = make<ESSER>(start);
        EXPECT_THAT(run(*dev, *reader, c.line + "\r\n"), ElementsAre(Event{c.date, c.text}));
    }
}

// Panels that print no year take it from the current event date, also across the new year.
TEST_F(Panels, YearFromContext) {
    struct Case {
        Maker maker;
        // Each decoder's function builds one line of its own format from the day and month strings
        // of a step.
        std::string (*line)(std::string_view dd, std::string_view mm);
    };
    const Case decoders[] = {
        {{"LOOP500", makeDecoder<LOOP500>},
         [](std::string_view dd, std::string_view mm) {
             return cols({{0, "AL "}, {3, dd}, {5, "."}, {6, mm}, {10, "Pozar"}});
         }},
        {{"ESSER", makeDecoder<ESSER>},
         [](std::string_view dd, std::string_view mm) {
             return cols({{0, "Alarm"}, {34, dd}, {36, "."}, {37, mm}, {40, "10:15"}});
         }},
        {{"CONCEPT", makeDecoder<CONCEPT>},
         [](std::string_view dd, std::string_view mm) {
             // CONCEPT prints month words; the steps use only "01" and "12", which map to "Led"
             // and "Pro".
             std::string_view word = mm == "01" ? "Led" : mm == "12" ? "Pro" : "Cer";
             return cols({{0, "0001"}, {5, word}, {8, dd}, {11, "10:15"}, {22, "Pozar"}});
         }},
    };
    struct Step {
        // Today is set to d.m.y, and the decoder starts on that same day, so the twenty-day rule
        // does not move it.
        int d, m, y;  // today and the current event date
        const char* dd;
        const char* mm;
        long expected;
    };
    // On 31.12.2023 a "01.01" line means 1.1.2024, the next year, while "30.12" stays in 2023 and
    // is earlier, so it changes nothing. On 10.12.2024 an "11.12" line simply moves one day on.
    const Step steps[] = {
        {31, 12, 2023, "01", "01", day(1, 1, 2024)},
        {31, 12, 2023, "30", "12", day(31, 12, 2023)},  // earlier in the same year
        {15, 1, 2024, "16", "01", day(16, 1, 2024)},
        // A late December line in January belongs to the old year and changes nothing.
        {15, 1, 2024, "31", "12", day(15, 1, 2024)},
        {2, 1, 2024, "30", "12", day(2, 1, 2024)},
        {10, 12, 2024, "11", "12", day(11, 12, 2024)},
    };
    for (const Case& c : decoders) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(c.maker.name) + " " + s.dd + "." + s.mm);
            setToday(s.d, s.m, s.y);
            auto dev = create(c.maker, day(s.d, s.m, s.y));
            // CONCEPT ends a record at "\r"; the other two end at "\n".
            std::string input = c.line(s.dd, s.mm) + (c.maker.name == std::string("CONCEPT") ? "\r" : "\n");
            auto events = run(*dev, *reader, input);
            // Each step must give exactly one event, whether or not its date was taken.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].date, s.expected);
        }
    }
}

}  // namespace
}  // namespace vrx::test
