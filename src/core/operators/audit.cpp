#include "operators/audit.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "db/tables.h"
#include "platform/messages.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx {
namespace {
std::string noOperator() {
    return {};
}
CurrentOperatorFn g_operator = noOperator;
}  // namespace

void setCurrentOperatorSource(CurrentOperatorFn fn) {
    g_operator = fn ? fn : noOperator;
}
std::string currentOperatorName() {
    return g_operator();
}

std::string auditAccountName(std::string_view account, unsigned uid) {
    // What the scrambled field reads back unchanged.
    constexpr size_t kField = sizeof(TABAUDIT::Record::Operator) - 2;
    std::string name = text::utf8ToCp1250(account);
    if (!name.empty() && name.size() <= kField) return name;
    const std::string number = "~" + std::to_string(uid);
    name.resize(std::min(name.size(), kField - number.size()));
    return name + number;
}

std::string systemAccountName() {
    const uid_t uid = ::getuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const bool named = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found;
    return auditAccountName(named ? found->pw_name : "", static_cast<unsigned>(uid));
}

bool writeAudit(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string textBuf = text::vformat(format, args);
    va_end(args);
    // The text is formatted into a buffer of 1000 characters, then cut to the entry.
    if (textBuf.size() > 999) textBuf.resize(999);
    return writeAuditText(textBuf);
}

bool writeAuditText(std::string_view text) {
    TABAUDIT audit;
    // The action that wanted the entry goes on, but a lost entry is said, with its cause, to the
    // person at the station (or the journal of a headless program).
    auto report = [&audit] {
        platform::notifyError(std::string("Nelze zapsat do tabulky AUDIT"_cz) + "\n" + audit.errorText());
        return false;
    };
    if (!audit.open(0, 1, 0)) return report();
    bool stored = false;
    // A concurrent writer may take the number between count and append; the transaction keeps
    // others out, and a refused key still gets one more try with the number after the last entry.
    for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
        if (!audit.beginTransaction()) continue;
        long number = audit.recordCount() + 1;
        if (attempt > 0 && audit.last()) number = audit.rec.Cislo + 1;
        audit.clearRecord();
        audit.rec.Cislo = static_cast<int>(number);
        audit.rec.Datum = text::today();
        audit.rec.Cas = static_cast<int>(text::nowTime());
        setText(audit.rec.Operator, currentOperatorName());
        setText(audit.rec.Udalost, text);
        stored = audit.save(1) && audit.commitTransaction();
        if (!stored) audit.rollbackTransaction();
    }
    if (!stored) report();
    audit.close();
    return stored;
}

}  // namespace vrx
