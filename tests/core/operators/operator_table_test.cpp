// The rights, the operator list and detail, and the list search.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/operators/login_fixture.h"
#include "operators/list_search.h"
#include "operators/operator_table.h"
#include "operators/rights.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::operators;

// Counts the right indexes of each kind; rightKind gives 1 to 3 here, so kinds[0] is never
// asserted, and the three asserted counts add up to 52. rightIndex turns a code into an index and
// gives -1 for a code outside the table, as 20100 and 20153 show. The loop then pins the value
// that the full and the logged-out sets give each kind.
TEST(Rights, KindsAndStandardSets) {
    int kinds[4] = {};
    for (int i = 0; i < kRightCount; ++i) ++kinds[rightKind(i)];
    EXPECT_EQ(kinds[1], 5);  // login, logout, exit, about, manual: always allowed
    EXPECT_EQ(kinds[3], 6);  // the table dialogs and the stations
    EXPECT_EQ(kinds[2], 41);
    EXPECT_EQ(rightKind(kRightOperators), 3);
    EXPECT_EQ(rightKind(kRightStations), 3);
    EXPECT_EQ(rightKind(rightIndex(20105)), 1);
    EXPECT_EQ(rightIndex(20100), -1);
    EXPECT_EQ(rightIndex(20153), -1);

    // The logged-out set must equal defaultRights, so a new operator starts with exactly what a
    // station offers with nobody logged in.
    const Rights full = fullRights(), out = loggedOutRights();
    EXPECT_EQ(out, defaultRights());
    for (int i = 0; i < kRightCount; ++i) {
        SCOPED_TRACE(i);
        // Both tables are indexed by rightKind(i). Kind 1 holds kRightAlways in both sets, so only
        // kinds 2 and 3 differ between full and logged-out rights.
        const unsigned char expectFull[] = {0, kRightAlways, kRightYes, kRightWrite};
        const unsigned char expectOut[] = {0, kRightAlways, kRightNo, kRightNone};
        EXPECT_EQ(full[static_cast<size_t>(i)], expectFull[rightKind(i)]);
        EXPECT_EQ(out[static_cast<size_t>(i)], expectOut[rightKind(i)]);
        // Logged out, kind 1 commands stay available and all others are greyed.
        EXPECT_EQ(enablesCommand(out[static_cast<size_t>(i)]), rightKind(i) == 1);
        // Every value in the full set, kRightAlways included, enables its command.
        EXPECT_TRUE(enablesCommand(full[static_cast<size_t>(i)]));
    }
}

// cycledRight steps a right through the values of its kind. Kind 3 goes None, Read, Write and back
// to None; kind 2 toggles No and Yes; kind 1 stays Always. A value that does not belong to the
// kind, such as Yes on the stations right or Write on a kind 2 right, restarts that kind's cycle
// at its first value.
TEST(Rights, CyclesAndTexts) {
    struct Case {
        int index;
        std::vector<unsigned char> sequence;  // the value, then after each switch
    };
    const Case cases[] = {
        {kRightOperators, {kRightNone, kRightRead, kRightWrite, kRightNone}},
        {rightIndex(20130), {kRightNo, kRightYes, kRightNo}},
        {rightIndex(20101), {kRightAlways, kRightAlways}},
        {kRightStations, {kRightYes, kRightNone}},  // a value foreign to the kind starts its cycle
        {rightIndex(20130), {kRightWrite, kRightYes}},
    };
    for (const Case& c : cases) {
        // Each adjacent pair is one step: cycledRight applied to sequence[k] must give sequence[k
        // + 1], so a two-element sequence checks a single step.
        for (size_t k = 0; k + 1 < c.sequence.size(); ++k)
            EXPECT_EQ(cycledRight(c.index, c.sequence[k]), c.sequence[k + 1]) << c.index << " step " << k;
    }
    EXPECT_STREQ(rightValueText(kRightNone), "Žádné"_cz);
    EXPECT_STREQ(rightValueText(kRightRead), "Čtení"_cz);
    EXPECT_STREQ(rightValueText(kRightWrite), "Zápis"_cz);
    // All six texts are five characters wide: "Ano" and "Ne" are padded, and kind 1 shows five
    // blanks, so right lines of every kind align.
    EXPECT_STREQ(rightValueText(kRightAlways), "     ");
    EXPECT_STREQ(rightValueText(kRightYes), "Ano  ");
    EXPECT_STREQ(rightValueText(kRightNo), "Ne   ");
}

namespace {

// Builds on LoginFixture, which provides makeOperators, auditEntries, the recorded messages and
// the shared folder used below.
class Operators : public test::LoginFixture {
  protected:
    // Opens a fresh list on each call, so the lines reflect what is stored in the table. The test
    // fails if the table cannot be opened.
    std::vector<std::string> lines() {
        OperatorList l;
        EXPECT_TRUE(l.open());
        return l.lines();
    }
    // Expected list line: the name padded with spaces to 40 bytes, a space, then "Ano" for an
    // operator with a password or nothing; "Svoboda" gives 7 letters, 33 spaces and " Ano".
    std::string line(const std::string& name, bool password) {
        std::string s = name;
        s.resize(40, ' ');
        return s + " " + (password ? "Ano" : "");
    }
};

}  // namespace

// Before makeOperators there is no table, so neither the list nor an editor opens. With one
// operator stored, editor record 2 lies past the end; editor records are 1-based, and 0 means a
// new operator.
TEST_F(Operators, TablesThatCannotBeOpened) {
    OperatorList l;
    EXPECT_FALSE(l.open());
    OperatorEditor e;
    EXPECT_FALSE(e.open(0));
    makeOperators({{"Novak", "a"}});
    EXPECT_FALSE(e.open(2));
}

TEST_F(Operators, NewOperatorStartsWithDefaultRightsAndIsStored) {
    makeOperators({{"Novak", "a"}});
    OperatorEditor e;
    ASSERT_TRUE(e.open(0));
    EXPECT_TRUE(e.isNew());
    EXPECT_FALSE(e.hasPassword());
    EXPECT_EQ(e.rights(), defaultRights());
    // A right line is the five-character value text, two spaces and the label. Right 0 is kind 1,
    // so its line is five blanks plus two spaces before "X".
    EXPECT_EQ(e.rightLine(kRightOperators, "Tabulka operátorů programu"_cz), "Žádné  Tabulka operátorů programu"_cz);
    EXPECT_EQ(e.rightLine(0, "X"), "       X");
    // Two cycles take the operators right from None through Read to Write, which the stored record
    // is checked for below.
    e.cycle(kRightOperators);
    e.cycle(kRightOperators);
    // The new operator is appended after Novak, and the save writes one audit entry that names it.
    EXPECT_EQ(e.save("Svoboda", true, "heslo", "heslo"), OperatorEditor::SaveResult::Saved);
    EXPECT_EQ(lines(), (std::vector<std::string>{line("Novak"_cz, true), line("Svoboda", true)}));
    OperatorCheck c;
    c.open();
    TABHESLA::Record r;
    ASSERT_TRUE(c.find("Svoboda", r));
    EXPECT_STREQ(r.Heslo, "heslo");
    EXPECT_EQ(r.Opravneni[kRightOperators], kRightWrite);
    EXPECT_EQ(auditEntries(), std::vector<std::string>{"|Přidání nebo oprava hesla Svoboda"_cz});
}

// Each case opens a fresh editor on the table of Novak (with a password) and Svoboda (without
// one). The name is checked first: an empty name reports NoName even though the verification also
// differs. Next come the password, its verification and a duplicate name. A refused save shows a
// single warning and stores nothing.
TEST_F(Operators, SaveChecksInOrder) {
    makeOperators({{"Novak", "a"}, {"Svoboda", ""}});
    struct Case {
        long record;
        std::string name;
        bool usePassword;
        std::string password, verification;
        OperatorEditor::SaveResult result;
        std::string message;
    };
    using R = OperatorEditor::SaveResult;
    const Case cases[] = {
        {0, "", true, "", "x", R::NoName, "Není zadáno jméno."_cz},
        {0, "Dvorak"_cz, true, "", "", R::NoPassword, "Není zadáno heslo."_cz},
        {0, "Dvorak"_cz, true, "a", "b", R::PasswordMismatch, "Text hesla je jiný než text ověření."_cz},
        {0, "Novak"_cz, false, "", "", R::Duplicate, "Duplicitní jméno."_cz},
        {1, "Svoboda", true, "a", "a", R::Duplicate, "Duplicitní jméno."_cz},
        {2, "Svoboda", false, "", "", R::Saved, ""},     // unchanged: not a duplicate of itself
        {1, "Novak"_cz, false, "zz", "", R::Saved, ""},  // without a password the fields do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        SCOPED_TRACE(c.name);
        // Cleared per case, so each case sees only its own message.
        messages.shown.clear();
        OperatorEditor e;
        ASSERT_TRUE(e.open(c.record));
        EXPECT_EQ(e.save(c.name, c.usePassword, c.password, c.verification), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|" + c.message});
            EXPECT_EQ(messages.icons.back(), platform::Icon::Warning);
        }
    }
    // Only the last two cases stored anything. Novak was saved without a password, so its "Ano" is
    // gone, and Svoboda never had one.
    EXPECT_EQ(lines(), (std::vector<std::string>{line("Novak"_cz, false), line("Svoboda", false)}));
}

// Writes byte 60 of Opravneni directly through TABHESLA. The editor then renames record 2 and sets
// all its rights, and the test checks that this byte survives the save. It also checks that record
// 1 keeps its default rights.
TEST_F(Operators, RenamingChangesOnlyThatOperatorAndKeepsTheSpareRightsBytes) {
    makeOperators({{"Novak", "a"}, {"Svoboda", "b"}, {"Dvorak", "c"}});
    {
        TABHESLA t;
        ASSERT_TRUE(t.open(0, 1, 0));
        ASSERT_TRUE(t.readAt(2));
        t.rec.Opravneni[60] = 77;  // a byte after the 52 rights
        ASSERT_TRUE(t.save(0));
    }
    OperatorEditor e;
    ASSERT_TRUE(e.open(2));
    EXPECT_EQ(e.name(), "Svoboda");
    EXPECT_EQ(e.password(), "b");
    e.setAll();
    ASSERT_EQ(e.save("Procházka"_cz, true, "b", "b"), OperatorEditor::SaveResult::Saved);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{line("Novak"_cz, true), line("Procházka"_cz, true), line("Dvorak"_cz, true)}));
    TABHESLA t;
    ASSERT_TRUE(t.open(0, 0, 0));
    ASSERT_TRUE(t.readAt(2));
    EXPECT_EQ(t.rec.Opravneni[60], 77);
    EXPECT_EQ(rightsFromBytes(t.rec.Opravneni), fullRights());
    ASSERT_TRUE(t.readAt(1));
    EXPECT_EQ(rightsFromBytes(t.rec.Opravneni), defaultRights());
}

// clearAll returns to the logged-out set, not to all blanks removed: kind 1 rights keep
// kRightAlways, whose text is five blanks.
TEST_F(Operators, SetAllThenClearAllLeavesKindOneBlank) {
    makeOperators({{"Novak", "a"}});
    OperatorEditor e;
    ASSERT_TRUE(e.open(1));
    e.setAll();
    EXPECT_EQ(e.rights(), fullRights());
    e.clearAll();
    for (int i = 0; i < kRightCount; ++i) {
        if (rightKind(i) == 1) {
            EXPECT_EQ(e.rightLine(i, "x"), "       x") << i;
        }
    }
    EXPECT_EQ(e.rights(), loggedOutRights());
}

TEST_F(Operators, EditOfAnOperatorMovedByAnotherStation) {
    makeOperators({{"Novak", "a"}, {"Svoboda", "b"}, {"Dvorak", "c"}});
    OperatorEditor e;
    ASSERT_TRUE(e.open(3));  // Dvorak
    {
        OperatorList other;  // meanwhile another station deletes the first operator
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(other.remove(0));
    }
    ASSERT_EQ(e.save("Dvorak"_cz, true, "d", "d"), OperatorEditor::SaveResult::Saved);
    OperatorCheck c;
    c.open();
    EXPECT_TRUE(c.matches("Svoboda", "b"));
    EXPECT_TRUE(c.matches("Dvorak"_cz, "d"));
    EXPECT_EQ(lines().size(), 2u);
    {
        OperatorList other;  // and then the edited one itself
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(other.remove(1));
    }
    EXPECT_EQ(e.save("Dvorak"_cz, false, "", ""), OperatorEditor::SaveResult::WriteFailed);
    EXPECT_EQ(messages.last(), "Chyba|Záznam nelze zapsat."_cz);
    EXPECT_EQ(lines(), std::vector<std::string>{line("Svoboda", true)});
}

TEST_F(Operators, RemoveWritesTheNameFirst) {
    makeOperators({{"Novak", "a"}, {"Svoboda", ""}});
    OperatorList l;
    ASSERT_TRUE(l.open());
    EXPECT_EQ(l.count(), 2);
    EXPECT_FALSE(l.remove(2));
    ASSERT_TRUE(l.remove(1));
    EXPECT_EQ(l.count(), 1);
    // A removal writes one audit entry naming the removed operator.
    EXPECT_EQ(auditEntries(), std::vector<std::string>{"|Smazání hesla Svoboda"_cz});
}

namespace {

// Installs the recording message sink for each test and removes it afterwards, so the questions
// and beeps of searchList are captured.
class Search : public ::testing::Test {
  protected:
    void SetUp() override { platform::setMessages(&messages); }
    void TearDown() override { platform::setMessages(nullptr); }
    test::RecordingMessages messages;
    std::vector<std::string> lines{"Novak     Ano"_cz, "Svoboda", "NOVOTNÝ"_cz, "dvořák"_cz};
};

}  // namespace

TEST_F(Search, FromTheLineAfterTheSelectionWithoutCase) {
    // The search starts at the line after the selection, with -1 meaning no selection, and ignores
    // case: "nov" finds "Novak" and then "NOVOTNÝ".
    EXPECT_EQ(searchList(lines, -1, "nov"), 0);
    EXPECT_EQ(searchList(lines, 0, "nov"), 2);
    EXPECT_EQ(searchList(lines, 0, "DVOŘ"_cz), 3);  // letters with diacritics without case too
    EXPECT_EQ(searchList(lines, 1, ""), 2);         // an empty text takes the next line
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(Search, WrapsOnlyAfterTheQuestion) {
    messages.answers = {true};
    EXPECT_EQ(searchList(lines, 2, "nov"), 0);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0], "Nenalezeno. Zahájit hledání od začátku seznamu ?"_cz);
    messages.answers = {false};
    EXPECT_EQ(searchList(lines, 2, "nov"), -1);
    messages.answers = {true, true, false};  // not anywhere: asked at every end until Cancel
    EXPECT_EQ(searchList(lines, 0, "xyz"), -1);
    EXPECT_EQ(messages.asked.size(), 5u);
    const int beeps = messages.beeps;
    EXPECT_EQ(searchList({}, -1, "a"), -1);
    EXPECT_EQ(messages.beeps, beeps + 1);
}

namespace {

// Default rights plus Write on the operators table: the one right that makes an operator a
// manager.
Rights manager() {
    Rights r = defaultRights();
    r[kRightOperators] = kRightWrite;
    return r;
}

const char* const kNoManagerAfterSave =
    "Žádný operátor by pak nemohl spravovat operátory (přihlášení „system“ platí jen při prázdné tabulce "
    "operátorů). Nastavte tomuto operátorovi právo „Tabulka operátorů programu“ na „Zápis“."_cz;
const char* const kNoManagerAfterRemoval =
    "Žádný operátor by pak nemohl spravovat operátory (přihlášení „system“ platí jen při prázdné tabulce "
    "operátorů). Nejdříve nastavte právo „Tabulka operátorů programu“ na „Zápis“ jinému operátorovi."_cz;

}  // namespace

// Once the table holds an operator, "system" is refused: a save or a removal that would leave
// operators of whom none may manage them locks the station out of its operator table.
TEST_F(Operators, TheLastOperatorWhoManagesOperatorsStays) {
    struct Op {
        std::string name;
        bool manages;
    };
    struct Case {
        std::string what;
        std::vector<Op> table;
        long record;          // the operator edited (1-based), 0 a new one; -1: the removal of `line`
        int line;             // the line removed
        unsigned char right;  // the edited operator's right "Tabulka operátorů programu"
        bool done;
    };
    const Case cases[] = {
        {"first operator with the default rights", {}, 0, 0, kRightNone, false},
        {"first operator who reads only", {}, 0, 0, kRightRead, false},
        {"first operator who manages", {}, 0, 0, kRightWrite, true},
        {"the only manager loses the right", {{"Novak", true}, {"Svoboda", false}}, 1, 0, kRightRead, false},
        {"the only manager keeps the right", {{"Novak", true}, {"Svoboda", false}}, 1, 0, kRightWrite, true},
        {"one of two managers loses it", {{"Novak", true}, {"Svoboda", true}}, 2, 0, kRightNone, true},
        {"another operator is added", {{"Novak", true}}, 0, 0, kRightNone, true},
        {"a table without a manager gets no worse", {{"Novak", false}, {"Svoboda", false}}, 2, 0, kRightNone, true},
        {"the only manager is removed", {{"Novak", true}, {"Svoboda", false}}, -1, 0, 0, false},
        {"the last operator is removed", {{"Novak", true}}, -1, 0, 0, true},
        {"one of two managers is removed", {{"Novak", true}, {"Svoboda", true}}, -1, 1, 0, true},
        {"an operator who does not manage is removed", {{"Novak", true}, {"Svoboda", false}}, -1, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deletes the table file so each case starts empty; makeOperators({}) then creates an
        // empty table.
        std::filesystem::remove(shared + "/HESLA.DB");
        makeOperators({});
        {
            TABHESLA t;
            ASSERT_TRUE(t.open(0, 1, 0));
            // Operators are written through TABHESLA and not through the editor, so the manager
            // check does not apply while the starting table is built.
            for (const Op& op : c.table) {
                ASSERT_TRUE(t.resetCurrent());
                setText(t.rec.Jmeno, op.name);
                rightsToBytes(op.manages ? manager() : defaultRights(), t.rec.Opravneni);
                ASSERT_TRUE(t.save(1));
            }
        }
        const std::vector<std::string> before = lines();
        const size_t audited = auditEntries().size();
        messages.shown.clear();
        std::string refusal;
        if (c.record >= 0) {
            OperatorEditor e;
            ASSERT_TRUE(e.open(c.record));
            while (e.right(kRightOperators) != c.right) e.cycle(kRightOperators);
            // A new operator is saved as "Dvorak"; an edited one keeps its own name.
            const std::string name = c.record ? e.name() : std::string("Dvorak");
            EXPECT_EQ(e.save(name, false, "", ""),
                      c.done ? OperatorEditor::SaveResult::Saved : OperatorEditor::SaveResult::NoManager);
            refusal = kNoManagerAfterSave;
        } else {
            OperatorList l;
            ASSERT_TRUE(l.open());
            // mayRemove shows the refusal itself. The messages are then cleared so that remove is
            // seen to show it once more.
            EXPECT_EQ(l.mayRemove(c.line), c.done);
            if (!c.done) {
                EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|" + std::string(kNoManagerAfterRemoval)});
                messages.shown.clear();
            }
            EXPECT_EQ(l.remove(c.line), c.done);
            refusal = kNoManagerAfterRemoval;
        }
        // The allowed cases include removing the last operator: the table is left empty, so the
        // "system" login applies again.
        if (c.done) {
            EXPECT_TRUE(messages.shown.empty());
            continue;
        }
        EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|" + refusal});
        EXPECT_EQ(messages.icons.back(), platform::Icon::Warning);
        // A refusal stores nothing, removes nothing and writes no audit entry.
        EXPECT_EQ(lines(), before);  // nothing stored, nothing removed
        EXPECT_EQ(auditEntries().size(), audited);
    }
}
