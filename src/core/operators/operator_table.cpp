#include "operators/operator_table.h"

#include <cstring>

#include "operators/audit.h"
#include "platform/messages.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::operators {
namespace {

void warn(const char* text) {
    platform::messages().beep();
    platform::messages().show("Informace", text, platform::Icon::Warning);
}

// Who may manage operators: "Zápis" in "Tabulka operátorů programu" (add, change and remove them).
bool managesOperators(const unsigned char* rights) {
    return rights[kRightOperators] == kRightWrite;
}

// The operators of the table and those of them who may manage operators, leaving out the operator
// named `skip` ("" for none). False when the table cannot be read.
struct Managers {
    long operators = 0;
    long managers = 0;
};
bool countManagers(TABHESLA& table, const std::string& skip, Managers& out) {
    out = {};
    const long n = table.recordCount();
    if (n < 0) return false;
    if (n == 0) return true;
    if (!table.first()) return false;
    while (!table.eof()) {
        if (skip.empty() || skip != table.rec.Jmeno) {
            ++out.operators;
            if (managesOperators(table.rec.Opravneni)) ++out.managers;
        }
        if (!table.next()) break;
    }
    return true;
}

// Once the table holds an operator the start-up login "system" is refused: operators of whom none
// may manage operators lock the station out of its operator table (only the service login, where a
// site allows it, gets back in). A change that leads there from a table that was not locked is
// refused; one made on a table that was locked already is not refused, as it makes nothing worse.
bool locksOut(long operatorsBefore, long managersBefore, long operatorsAfter, long managersAfter) {
    const bool before = operatorsBefore == 0 || managersBefore > 0;
    const bool after = operatorsAfter == 0 || managersAfter > 0;
    return before && !after;
}

const char* const kConsequence =
    "Žádný operátor by pak nemohl spravovat operátory (přihlášení „system“ platí jen při prázdné tabulce "
    "operátorů)."_cz;

}  // namespace

bool OperatorList::open() {
    return table_.open(0, 1, 0);
}

long OperatorList::count() {
    const long n = table_.recordCount();
    if (n >= 0) return n;
    showTableError(table_, "Nelze číst tabulku HESLA"_cz);
    return 0;
}

std::vector<std::string> OperatorList::lines() {
    std::vector<std::string> out;
    if (!table_.first()) return out;
    while (!table_.eof()) {
        out.push_back(text::format("%-40s %s", table_.rec.Jmeno, table_.rec.Heslo[0] ? "Ano" : ""));
        if (!table_.next()) break;
    }
    return out;
}

bool OperatorList::mayRemove(int line) {
    if (line < 0 || !table_.readAt(line + 1)) return true;  // nothing there: remove() says so
    const std::string name = table_.rec.Jmeno;
    const bool removedManages = managesOperators(table_.rec.Opravneni);
    Managers others;
    // A table that cannot be read here fails the removal itself, which names the cause.
    if (!countManagers(table_, name, others)) return true;
    if (!locksOut(others.operators + 1, others.managers + (removedManages ? 1 : 0), others.operators, others.managers))
        return true;
    warn((std::string(kConsequence) +
          " Nejdříve nastavte právo „Tabulka operátorů programu“ na „Zápis“ jinému operátorovi."_cz)
             .c_str());
    return false;
}

bool OperatorList::remove(int line) {
    if (!mayRemove(line)) return false;
    if (line < 0 || !table_.readAt(line + 1)) return false;
    const std::string name = table_.rec.Jmeno;
    // The audit entry only for a removal that happened.
    if (!table_.deleteCurrent()) {
        showTableError(table_, "Záznam nelze smazat."_cz);
        return false;
    }
    writeAudit("Smazání hesla %s"_cz, name.c_str());
    if (!table_.flush()) showTableError(table_, "Nelze zapsat tabulku HESLA"_cz);
    return true;
}

bool OperatorEditor::open(long recordNumber) {
    recordNumber_ = recordNumber;
    if (!table_.open(0, 1, 0)) return false;
    rights_.fill(0);
    if (recordNumber == 0) {
        if (!table_.resetCurrent()) return false;
        name_.clear();
        password_.clear();
        rightsToBytes(defaultRights(), rights_.data());
        return true;
    }
    if (!table_.readAt(recordNumber)) return false;
    name_ = table_.rec.Jmeno;
    password_ = table_.rec.Heslo;
    std::memcpy(rights_.data(), table_.rec.Opravneni, rights_.size());
    return true;
}

Rights OperatorEditor::rights() const {
    return rightsFromBytes(rights_.data());
}

std::string OperatorEditor::rightLine(int index, const char* rightText) const {
    return text::format("%-5s  %s", rightValueText(right(index)), rightText ? rightText : "");
}

void OperatorEditor::cycle(int index) {
    if (index < 0 || index >= kRightCount) return;
    rights_[static_cast<size_t>(index)] = cycledRight(index, right(index));
}

void OperatorEditor::setAll() {
    for (int i = 0; i < kRightCount; ++i) rights_[static_cast<size_t>(i)] = highestRight(i);
}

void OperatorEditor::clearAll() {
    for (int i = 0; i < kRightCount; ++i) rights_[static_cast<size_t>(i)] = lowestRight(i);
}

bool OperatorEditor::relocate() {
    // Another station may have removed operators meanwhile: the record at the old position must
    // still be the one that was opened, else it is looked up by its name.
    if (table_.readAt(recordNumber_) && name_ == table_.rec.Jmeno) return true;
    return table_.findOperator(name_.c_str());
}

OperatorEditor::SaveResult OperatorEditor::save(const std::string& name, bool usePassword, const std::string& password,
                                                const std::string& verification) {
    if (name.empty()) {
        warn("Není zadáno jméno."_cz);
        return SaveResult::NoName;
    }
    if (usePassword) {
        if (password.empty()) {
            warn("Není zadáno heslo."_cz);
            return SaveResult::NoPassword;
        }
        if (password != verification) {
            warn("Text hesla je jiný než text ověření."_cz);
            return SaveResult::PasswordMismatch;
        }
    }
    if (name != name_ && table_.findOperator(name.c_str())) {
        warn("Duplicitní jméno."_cz);
        return SaveResult::Duplicate;
    }
    Managers others;
    if (countManagers(table_, isNew() ? std::string() : name_, others)) {
        // The operator as stored before this save, when he still is.
        bool storedManages = false;
        const bool stored = !isNew() && table_.findOperator(name_.c_str());
        if (stored) storedManages = managesOperators(table_.rec.Opravneni);
        if (locksOut(others.operators + (stored ? 1 : 0), others.managers + (storedManages ? 1 : 0),
                     others.operators + 1, others.managers + (managesOperators(rights_.data()) ? 1 : 0))) {
            warn((std::string(kConsequence) +
                  " Nastavte tomuto operátorovi právo „Tabulka operátorů programu“ na „Zápis“."_cz)
                     .c_str());
            return SaveResult::NoManager;
        }
    }
    bool located = true;
    if (isNew())
        located = table_.resetCurrent();
    else
        located = relocate();
    bool stored = false;
    if (located) {
        setText(table_.rec.Jmeno, name);
        setText(table_.rec.Heslo, usePassword ? password : std::string());
        std::memcpy(table_.rec.Opravneni, rights_.data(), rights_.size());
        stored = table_.save(isNew() ? 1 : 0);
    }
    if (!stored) {
        std::string text = "Záznam nelze zapsat."_cz;
        if (table_.lastError()) text += "\n" + table_.errorText();
        platform::messages().beep();
        platform::messages().show("Chyba", text, platform::Icon::Warning);
        return SaveResult::WriteFailed;
    }
    if (!table_.flush()) showTableError(table_, "Nelze zapsat tabulku HESLA"_cz);
    writeAudit("Přidání nebo oprava hesla %s"_cz, name.c_str());
    return SaveResult::Saved;
}

}  // namespace vrx::operators
