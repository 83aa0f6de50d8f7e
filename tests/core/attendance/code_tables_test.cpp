// Codes, readers and presence as their dialogs edit them: the checks in order with their messages,
// the free codes, the list lines, deletion with audit, the person list and the presence view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <filesystem>
#include <functional>

#include "attendance/code_tables.h"
#include "attendance/presence.h"
#include "attendance_fixture.h"
#include "operators/audit.h"
#include "text/charset.h"

namespace vrx::test {
namespace {

using attendance::CodeEditor;
using attendance::CodeInput;

std::vector<std::string> auditTexts() {
    std::vector<std::string> out;
    TABAUDIT a;
    if (!a.open(0, 0, 0)) return out;
    for (bool more = a.first(); more; more = a.next()) out.push_back(a.rec.Udalost);
    return out;
}

class CodeTables : public ::testing::Test {
  protected:
    void SetUp() override {
        TABAUDIT a;
        ASSERT_TRUE(a.create());
    }
    // Codes 12, 7 (persons), 40, 41 (event codes); code maximum 50.
    AttendanceStation st;
};

CodeInput person(int code, const char* first, const char* surname, const char* card = "", const char* number = "") {
    CodeInput in;
    in.code = code;
    in.firstName = first;
    in.surname = surname;
    in.card = card;
    in.personNumber = number;
    return in;
}
CodeInput eventCode(int code, const char* description, const char* number, bool arrival) {
    CodeInput in;
    in.code = code;
    in.person = false;
    in.description = description;
    in.eventNumber = number;
    in.arrival = arrival;
    return in;
}

// Each case is saved through a fresh editor on the same slot, and the message of the first check
// that fails is compared. The cases follow the editor's check order, so each input passes every
// earlier check and fails only the one it names.
TEST_F(CodeTables, NewCodeChecksInOrder) {
    {
        // Card 1001 belongs to Jan.
        TABKODY k;
        // Gives Jan (code 12) card 1001 beforehand, so the "card of another" case has a card held
        // by a different code.
        ASSERT_TRUE(k.open(0, 1, 0));
        ASSERT_TRUE(k.findCode(12));
        setText(k.rec.Karta, "1001");
        ASSERT_TRUE(k.save(0));
    }
    struct {
        const char* name;
        CodeInput in;
        std::string message;
    } cases[] = {
        {"person number of an event code", person(1, "", "", "", "5"), "Unikátní číslo je již obsazeno."_cz},
        {"event number of a person", eventCode(2, "", "77", false), "Unikátní číslo je již obsazeno."_cz},
        {"no first name", person(1, "", "X"), "Není zadáno jméno."_cz},
        {"no surname", person(1, "A", ""), "Není zadáno příjmení."_cz},
        {"card of another", person(1, "A", "B", "1001"), "Duplicitní číslo karty."_cz},
        {"departure without description", eventCode(2, "", "9", false), "Není zadán popis události."_cz},
        {"event number empty", eventCode(2, "Oběd"_cz, "", true),
         "Unikátní číslo události musí být v rozsahu 1 až 50."_cz},
        {"event number 0", eventCode(2, "Oběd"_cz, "0", true),
         "Unikátní číslo události musí být v rozsahu 1 až 50."_cz},
        {"event number above", eventCode(2, "Oběd"_cz, "51", true),
         "Unikátní číslo události musí být v rozsahu 1 až 50."_cz},
        {"arrival without description passes", eventCode(2, "", "50", true), ""},
        {"person", person(1, "Ota", "Malý"_cz, "2002", "X1"), ""},
    };
    // A new editor per case keeps a refused save from leaving state behind for the next case. Only
    // the last two cases pass; they save code 2 as an event code and code 1 as a person.
    for (const auto& c : cases) {
        CodeEditor e;
        // The last argument, 50, is the bound that reappears in the range message "1 až 50", so
        // "51" fails and "50" passes.
        ASSERT_TRUE(e.open(1, 0, 0, 50));
        EXPECT_EQ(e.save(c.in), c.message) << c.name;
    }
    // Only the two passing saves leave audit entries, each made of the fixed text followed by the
    // entry's name. The event code saved with an empty description gives a text that ends in a
    // bare space.
    EXPECT_EQ(auditTexts(),
              (std::vector<std::string>{"Přidání nebo oprava kódu "_cz, "Přidání nebo oprava kódu Ota Malý"_cz}));
    // Ota's card 2002 is stored under code 1, and the event code keeps 50, the top of the allowed
    // range, as its unique number.
    const auto ota = st.code(1);
    EXPECT_STREQ(ota.Karta, "2002");
    EXPECT_EQ(st.code(2).UniCislo, std::string("50"));
}

TEST_F(CodeTables, EditKeepsOrClearsPresenceAndOffersOwnCodeFirst) {
    {
        // Marks Jan present at reader Vchod on kDay and gives event code 41 an event date as well.
        // The saves below must keep the first and clear the second.
        TABKODY k;
        ASSERT_TRUE(k.open(0, 1, 0));
        ASSERT_TRUE(k.findCode(12));
        k.rec.Pritomen = true;
        setText(k.rec.Ctecka, "Vchod");
        k.rec.DatumUdalosti = kDay;
        ASSERT_TRUE(k.save(0));
        ASSERT_TRUE(k.findCode(41));
        k.rec.DatumUdalosti = kDay;  // left over: an event code loses it when edited
        ASSERT_TRUE(k.save(0));
    }
    // Code order: 7, 12, 40, 41.
    CodeEditor e;
    // The second argument picks the entry by its 1-based place in the code order: 2 gives 12 here,
    // 4 gives 41 and 1 gives 7 further down. The last argument makes 14 the code maximum.
    ASSERT_TRUE(e.open(3, 2, 0, 14));
    EXPECT_EQ(e.loaded().code, 12);
    // The list starts with the edited code itself, then every code from 1 to the maximum 14 that
    // no other entry holds. Code 7 is taken by Eva, and 12 appears only once, at the front.
    const auto free = e.freeCodes();
    EXPECT_EQ(free, (std::vector<int>{12, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14}));  // 40, 41 beyond 14
    // The loaded entry is saved with only its surname changed. Its own unique number and card must
    // not count as duplicates of itself.
    CodeInput in = e.loaded();
    in.surname = "Nový"_cz;
    EXPECT_EQ(e.save(in), "");  // its own unique number and card pass
    auto jan = st.code(12);
    EXPECT_STREQ(jan.Prijmeni, "Nový"_cz);
    // A person's presence flag and reader survive an edit of the person's data.
    EXPECT_TRUE(jan.Pritomen);
    EXPECT_STREQ(jan.Ctecka, "Vchod");

    CodeEditor ev;
    // Code 41 is saved unchanged. Its event date is cleared, while its presence flag is still set
    // afterwards.
    ASSERT_TRUE(ev.open(3, 4, 0, 50));
    EXPECT_EQ(ev.save(ev.loaded()), "");
    EXPECT_EQ(st.code(41).DatumUdalosti, 0);
    EXPECT_TRUE(st.code(41).Pritomen);

    // A person turned into an event code.
    CodeEditor toEvent;
    // Eva's code 7 is saved as a departure event code. The type becomes 1, the surname is emptied
    // and the description is held in the first-name field.
    ASSERT_TRUE(toEvent.open(3, 1, 0, 50));
    EXPECT_EQ(toEvent.save(eventCode(7, "Služebně"_cz, "9", false)), "");
    const auto eva = st.code(7);
    EXPECT_EQ(eva.Typ, 1);
    EXPECT_STREQ(eva.Prijmeni, "");
    EXPECT_STREQ(eva.Jmeno, "Služebně"_cz);
}

TEST_F(CodeTables, ListLinesOrdersDeleteAndPersonExport) {
    attendance::CodeList list;
    ASSERT_TRUE(list.open());
    // Each line is the code padded to 7 characters, a two-letter type column padded to 6, the
    // first name padded to 16 and the surname padded to 21. An event code shows its description in
    // the first-name column.
    EXPECT_EQ(list.lines(), (std::vector<std::string>{
                                "7      ON    Eva             Malá                 "_cz,
                                "12     ON    Jan             Novák                "_cz,
                                "40     DO    Lékař                                "_cz,
                                "41     DP    Návrat                               "_cz,
                            }));
    ASSERT_TRUE(list.selectOrder(2));  // surname: the event codes' empty surnames first
    ASSERT_TRUE(list.exportPersons(st.exportDir));
    // Only persons are exported, one line each of personal number;first name;surname ending in
    // CRLF, in the selected surname order (Malá before Novák). The event codes come first in that
    // order but are left out.
    EXPECT_EQ(st.file("OSOBY.TXT"), "77;Eva;Malá\r\n0012;Jan;Novák\r\n"_cz);
    EXPECT_EQ(st.messages.shown.back(), "Info: Export úspěšně proveden."_cz);
    // An empty directory and a directory that does not exist each make the export fail, with their
    // own error message shown.
    struct {
        std::string dir;
        std::string message;
    } refusals[] = {{"", "Chyba: Adresář pro export není nastaven."_cz},
                    {st.exportDir + "/none", "Chyba: Adresář pro export nenalezen."_cz}};
    for (const auto& r : refusals) {
        EXPECT_FALSE(list.exportPersons(r.dir));
        EXPECT_EQ(st.messages.shown.back(), r.message);
    }
    // Back in code order 7, 12, 40, 41: removing place 3 deletes code 40 and leaves three codes,
    // then place 1 deletes Eva's code 7. The audit names an event code by its description and a
    // person by first name and surname.
    ASSERT_TRUE(list.selectOrder(0));
    ASSERT_TRUE(list.remove(3));
    EXPECT_EQ(list.count(), 3);
    ASSERT_TRUE(list.remove(1));
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Smazání kódu Lékař"_cz, "Smazání kódu Eva Malá"_cz}));
}

// The person list is the tables' kind of file: mode 0660 whatever the umask, in the export folder
// the settings name, Czech letters and all.
TEST_F(CodeTables, PersonListHasTheTablesModeInAFolderWithCzechLetters) {
    attendance::CodeList list;
    ASSERT_TRUE(list.open());
    // The folder is created on disk under its UTF-8 name. exportPersons is given the same path
    // converted to Windows-1250, so the export must find the UTF-8 folder from that form.
    const std::string folderFs = st.exportDir + "/osoby společné";
    std::filesystem::create_directories(folderFs);
    // With mask 0 a plain create could give wider bits, and with 022 it would drop group write.
    // The file must come out as 0660 under both.
    const mode_t masks[] = {0, 022};
    for (mode_t mask : masks) {
        SCOPED_TRACE(mask);
        // Removing the file first makes each pass check a newly created file, not the one left by
        // the previous mask.
        std::filesystem::remove(folderFs + "/OSOBY.TXT");
        // The mask is restored right after the export and before any assertion can end the test,
        // so a failure never leaves the process with the altered umask.
        const mode_t before = ::umask(mask);
        const bool exported = list.exportPersons(text::utf8ToCp1250(folderFs));
        ::umask(before);
        ASSERT_TRUE(exported) << st.messages.shown.back();
        struct stat s {};
        ASSERT_EQ(::stat((folderFs + "/OSOBY.TXT").c_str(), &s), 0);
        // The comparison takes the permission bits together with the setuid, setgid and sticky
        // bits.
        EXPECT_EQ(s.st_mode & 07777, 0660u);
    }
}

TEST_F(CodeTables, Readers) {
    struct {
        int type;
        int number;
        bool valid;
    } numbers[] = {{1, 10, true},   {1, 17, true},  {1, 47, true},   {1, 18, false}, {1, 48, false},
                   {1, 9, false},   {4, 11, true},  {5, 162, true},  {9, 161, true}, {4, 13, false},
                   {4, 170, false}, {4, 10, false}, {9, 171, false}, {2, 11, false}};
    // Reader numbers are checked against their reader type: the same number 11 is valid for type 4
    // but not for type 2.
    for (const auto& n : numbers)
        EXPECT_EQ(attendance::validReaderNumber(n.type, n.number), n.valid) << n.type << " " << n.number;

    // Opens the reader editor on the entry selected by 4; its attendance flag must be set.
    attendance::ReaderEditor e;
    ASSERT_TRUE(e.open(0, 4));
    EXPECT_TRUE(e.loaded().attendance);
    struct {
        attendance::ReaderInput in;
        std::string message;
    } saves[] = {
        {{"13", "X", true, 1}, "Neplatné číslo čtečky."_cz},
        {{"", "X", true, 1}, "Neplatné číslo čtečky."_cz},
        {{"21", "", true, 1}, "Chybí popis čtečky."_cz},
        {{"11", "Znovu", true, 1}, "Duplicitní číslo čtečky."_cz},
        {{"152", "Dvůr"_cz, false, 2}, ""},
    };
    // One editor serves all five saves, so a refused save must leave it usable for the next. Only
    // the last save, reader 152 without attendance, is stored.
    for (const auto& s : saves) EXPECT_EQ(e.save(s.in), s.message) << s.in.number;
    attendance::ReaderList list;
    ASSERT_TRUE(list.open());
    // The fixture's readers plus 152 make six lines. Each line shows the number, ANO or NE for the
    // attendance flag, and the description.
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "11     ANO        Vchod");
    EXPECT_EQ(lines[4], "152     NE         Dvůr"_cz);
    // Removing place 1 deletes reader 11. The audit holds the add-or-change entry for 152, then
    // the deletion of 11.
    ASSERT_TRUE(list.remove(1));
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Přidání nebo změna čtečky 152"_cz, "Smazání čtečky 11"_cz}));
}

TEST_F(CodeTables, PresenceListAndCorrection) {
    {
        TABKODY k;
        ASSERT_TRUE(k.open(0, 1, 0));
        ASSERT_TRUE(k.findCode(12));
        k.rec.Pritomen = true;
        setText(k.rec.Ctecka, "Vchod");
        k.rec.DatumUdalosti = kDay;
        // The event time is kept in milliseconds since midnight: (7·3600 + 58·60)·1000 = 28 680
        // 000 for 07:58, shown below as 05.03-07:58.
        k.rec.CasUdalosti = (7 * 3600 + 58 * 60) * 1000;
        ASSERT_TRUE(k.save(0));
    }
    attendance::PresenceList p;
    ASSERT_TRUE(p.open());
    std::vector<std::string> lines;
    long persons = 0, present = 0;
    // fill lists persons only: a 3-digit code, first name and surname each padded to 16, then P or
    // N. A present person then gets the date, time and reader; for an absent person 33 spaces fill
    // those columns. persons counts 2 and present counts 1.
    ASSERT_TRUE(p.fill(lines, persons, present));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "007 Eva             Malá            N"_cz + std::string(33, ' '),
                         "012 Jan             Novák           P 05.03-07:58  Vchod              "_cz,
                     }));
    EXPECT_EQ(persons, 2);
    EXPECT_EQ(present, 1);

    // Another writer changes Eva and adds a person; the lines are rewritten in place only.
    st.addCodes({{1, 0, "Ada", "Aaa", "", true}});
    {
        TABKODY k;
        ASSERT_TRUE(k.open(0, 1, 0));
        ASSERT_TRUE(k.findCode(7));
        k.rec.Pritomen = true;
        ASSERT_TRUE(k.save(0));
    }
    // refreshInPlace rewrites only the existing lines and the present count. The list stays at two
    // lines although Ada was added, and Eva's line now shows P.
    ASSERT_TRUE(p.refreshInPlace(lines, present));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 37), "007 Eva             Malá            P"_cz);
    EXPECT_EQ(present, 2);
    // The place counts the event codes too, since their empty surnames sort first, which puts
    // Novák fifth. Code 40, an event code, gives 0.
    EXPECT_EQ(p.personPosition(12), 5);  // surname order: the two event codes, Aaa, Malá, Novák
    EXPECT_EQ(p.personPosition(40), 0);

    attendance::PresenceCorrection c;
    std::string failed;
    // Opened on the list's order at place 5, the correction finds Jan. Both choice lists begin
    // with an empty entry, followed by the event-code descriptions and the reader descriptions
    // respectively.
    ASSERT_TRUE(c.open(p.orderIndex(), 5, failed));
    EXPECT_EQ(c.person().Kod, 12);
    EXPECT_EQ(c.reasons(), (std::vector<std::string>{"", "Lékař"_cz, "Návrat"_cz}));
    EXPECT_EQ(c.readers(), (std::vector<std::string>{"", "Brana", "Garaz", "Sklad", "Vchod", "Vychod"}));
    // Saves Jan as absent with reason Lékař and no reader. The event date is left as it was, and
    // the audit records a manual departure under his name.
    ASSERT_TRUE(c.save(false, "Lékař"_cz, ""));
    const auto jan = st.code(12);
    EXPECT_FALSE(jan.Pritomen);
    EXPECT_STREQ(jan.DuvodOdchodu, "Lékař"_cz);
    EXPECT_STREQ(jan.Ctecka, "");
    EXPECT_EQ(jan.DatumUdalosti, kDay);
    EXPECT_EQ(auditTexts(), std::vector<std::string>{"Jan Novák odchod ručně"_cz});
}

// An audit entry that cannot be written is said once, with its cause; the action itself is done.
TEST_F(CodeTables, ALostAuditEntryIsReportedOnceWithItsCause) {
    // Each action makes one audited change through a different dialog class, and each must still
    // report success while its audit entry is lost.
    const std::function<bool()> actions[] = {
        [] {
            CodeEditor e;
            return e.open(1, 0, 0, 50) && e.save(person(13, "Ida", "Nová"_cz)).empty();
        },
        [] {
            attendance::CodeList list;
            return list.open() && list.remove(1);
        },
        [] {
            attendance::ReaderEditor e;
            return e.open(0, 4) && e.save({"152", "Dvůr"_cz, false, 2}).empty();
        },
        [] {
            attendance::ReaderList list;
            return list.open() && list.remove(1);
        },
        [] {
            attendance::PresenceList p;
            attendance::PresenceCorrection c;
            std::string failed;
            // The presence action marks Jan (code 12), found through personPosition, as present by
            // hand.
            return p.open() && c.open(p.orderIndex(), p.personPosition(12), failed) && c.save(true, "", "");
        },
    };
    // Deleting the audit table file that SetUp created makes every audit write fail.
    std::filesystem::remove(st.shared + "/AUDIT.DB");
    int n = 0;
    for (const auto& action : actions) {
        SCOPED_TRACE(++n);
        // Clearing the messages before each action shows that every action gives exactly one
        // message: it begins with the error heading line and names the audit file in its cause.
        st.messages.shown.clear();
        EXPECT_TRUE(action());
        ASSERT_EQ(st.messages.shown.size(), 1u);
        EXPECT_EQ(st.messages.shown[0].rfind("Chyba: Nelze zapsat do tabulky AUDIT\n", 0), 0u) << st.messages.shown[0];
        EXPECT_NE(st.messages.shown[0].find("AUDIT.DB"), std::string::npos) << st.messages.shown[0];
    }
}

}  // namespace
// With the code and reader tables recreated empty, code orders 0–3 give no lines and the person
// export succeeds with an empty file. Presence entries 0–4 give no lines and zero counts.
TEST_F(CodeTables, EmptyTablesGiveNoLinesAndNoPersons) {
    {
        TABKODY k;
        ASSERT_TRUE(k.create());
        TABCTECKY c;
        ASSERT_TRUE(c.create());
    }
    attendance::CodeList codes;
    ASSERT_TRUE(codes.open());
    for (int order = 0; order <= 3; ++order) {
        ASSERT_TRUE(codes.selectOrder(order));
        EXPECT_EQ(codes.lines(), std::vector<std::string>{}) << order;
    }
    ASSERT_TRUE(codes.exportPersons(st.exportDir));
    EXPECT_EQ(st.file("OSOBY.TXT"), "");
    attendance::ReaderList readers;
    ASSERT_TRUE(readers.open());
    EXPECT_EQ(readers.lines(), std::vector<std::string>{});
    attendance::PresenceList presence;
    ASSERT_TRUE(presence.open());
    // The lines and counts start as "stale" and -1, so that fill is seen to clear and reset them
    // rather than leave them alone.
    std::vector<std::string> lines{"stale"};
    long persons = -1, present = -1;
    for (int entry = 0; entry < 5; ++entry) {
        ASSERT_TRUE(presence.selectOrder(entry));
        ASSERT_TRUE(presence.fill(lines, persons, present));
        EXPECT_EQ(lines, std::vector<std::string>{}) << entry;
        EXPECT_EQ(persons, 0);
        EXPECT_EQ(present, 0);
    }
}

}  // namespace vrx::test
