// Never built into a program: the test "result_used" compiles it once with every case switched on,
// each ignoring one result of the table layer or the settings file, and expects the compiler to
// object to each one by name.
#include "db/tables.h"
#include "settings/inisoubor.h"

// The tables are objects, not references: GCC diagnoses an ignored result of a virtual function
// only where the call is not virtual.
void ignoresAResult(const vrx::INISOUBOR& ini) {
    vrx::TABHISTOR t;
    vrx::TABPROHL p;
#if defined(IGNORE_save)
    t.save(1);
#endif
#if defined(IGNORE_empty)
    p.empty();
#endif
#if defined(IGNORE_next)
    t.next();
#endif
#if defined(IGNORE_recordCount)
    t.recordCount();
#endif
#if defined(IGNORE_commitTransaction)
    t.commitTransaction();
#endif
#if defined(IGNORE_writeToFile)
    p.writeToFile("x");
#endif
#if defined(IGNORE_writeString)
    ini.writeString("A", "b", "c");
#endif
#if defined(IGNORE_writeNumber)
    ini.writeNumber("A", "b", 1);
#endif
    (void)ini;
}
