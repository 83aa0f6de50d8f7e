// Never built into a program: the tests "result_used_*" compile it once per case, each ignoring one
// result of the table layer or the settings file, and expect the compiler to object.
#include "db/tables.h"
#include "settings/inisoubor.h"

// The tables are objects, not references: GCC diagnoses an ignored result of a virtual function
// only where the call is not virtual.
void ignoresAResult(const vrx::INISOUBOR& ini) {
    vrx::TABHISTOR t;
    vrx::TABPROHL p;
#if defined(IGNORE_save)
    t.save(1);
#elif defined(IGNORE_empty)
    p.empty();
#elif defined(IGNORE_next)
    t.next();
#elif defined(IGNORE_recordCount)
    t.recordCount();
#elif defined(IGNORE_commitTransaction)
    t.commitTransaction();
#elif defined(IGNORE_writeToFile)
    p.writeToFile("x");
#elif defined(IGNORE_writeString)
    ini.writeString("A", "b", "c");
#elif defined(IGNORE_writeNumber)
    ini.writeNumber("A", "b", 1);
#endif
    (void)ini;
}
