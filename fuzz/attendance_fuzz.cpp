// The attendance exporters of every panel family and every layout fed arbitrary log lines: no crash,
// and every record written to the export files is one line within the record's 255 bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "attendance/exporter.h"
#include "db/tables.h"
#include "fuzz_util.h"
#include "settings/inisoubor.h"
#include "text/dates.h"

using namespace vrx;

namespace {

// Built once per process, as the static at the start of the test function: every run shares its
// fixed clock, its settings file in the scratch directory, and the codes and readers tables it
// fills.
struct Station {
    Station() {
        platform::setMessages(&messages);
        text::setClock([] { return 1710504000LL; });
        const std::string& dir = fuzz::scratchDir();
        setSettingsPath(dir + "/VORAX.INI");
        shared = dir + "/spol";
        exportDir = dir + "/export";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(exportDir);
        // Both directories are named in the settings before either table is opened, and the
        // exporter's own directory is set from the second one.
        if (!settings().writeString("ADRESARE", "SpolTabulky", shared) ||
            !settings().writeString("ADRESARE", "Export", exportDir))
            fuzz::fail("settings not written");
        TABKODY k;
        if (!k.open(0, 1, 1)) fuzz::fail("codes table not created");
        struct Code {
            int kod, typ;
            const char *jmeno, *prijmeni, *uni;
        };
        // Type 0 rows carry a first name and surname, and type 1 rows leave the surname empty; the
        // unique numbers run from one to ten digits.
        for (const Code& c : {Code{12, 0, "Jan", "Novak", "0012"}, Code{7, 0, "Eva", "Mala", "77"},
                              Code{1, 0, "Petr", "Dlouhy", "1234567890"}, Code{40, 1, "Lekar", "", "5"},
                              Code{41, 1, "Navrat", "", "6"}}) {
            k.clearRecord();
            k.rec.Kod = c.kod;
            k.rec.Typ = c.typ;
            setText(k.rec.Jmeno, c.jmeno);
            setText(k.rec.Prijmeni, c.prijmeni);
            setText(k.rec.UniCislo, c.uni);
            if (!k.save(1)) fuzz::fail("code row not saved");
        }
        TABCTECKY r;
        if (!r.open(0, 1, 1)) fuzz::fail("readers table not created");
        // Reader 21 alone is left out of attendance; the purpose cycles as n % 3, so 12 and 21 get
        // 0, 1 and 22 get 1, and 11 and 161 get 2.
        for (int n : {1, 11, 12, 21, 22, 161}) {
            r.clearRecord();
            r.rec.Cislo = n;
            setText(r.rec.Popis, "Ctecka");
            r.rec.Dochazka = n != 21;
            r.rec.Ucel = n % 3;
            if (!r.save(1)) fuzz::fail("reader row not saved");
        }
    }
    fuzz::SilentMessages messages;
    std::string shared, exportDir;
};

// A file whose last bytes lack "\r\n" fails the check; a line counts with its "\r\n", so a
// 253-byte record passes. Files are deleted, so the next run checks only its own output.
void checkExportFiles(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string bytes = ss.str();
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find("\r\n", start);
            VRX_FUZZ_CHECK(end != std::string::npos);  // every record ends its line
            VRX_FUZZ_CHECK(end + 2 - start <= 255);
            start = end + 2;
        }
        std::filesystem::remove(e.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Station station;
    fuzz::Input in(data, size);
    // Bits 0-1 pick the panel type and the higher bits the options; for example choice 0x25 gives
    // panel type 4, the Resort layout and detection 2.
    const uint8_t choice = in.byte();
    const int panelTypes[] = {1, 4, 5, 9};
    attendance::ExportSettings s;
    s.layout = (choice & 4) ? attendance::Layout::Resort : attendance::Layout::Powerkey;
    s.codePage = (choice & 8) ? 852 : 1250;
    s.scramble = choice & 16;
    s.detection = (choice & 32) ? 2 : 1;
    s.galaxy125 = choice & 64;
    s.online = choice & 128;
    s.fragmentation = in.byte() & 1;
    s.directory = station.exportDir;
    bool failed = false;
    std::string cause;
    auto exporter = attendance::createExporter(panelTypes[choice & 3], s, failed, cause);
    if (!exporter) fuzz::fail("exporter not created");
    long day = text::dayFromParts(5, 3, 2003);
    while (!in.empty()) {
        // A step byte other than 0xFF is consumed and never becomes part of the line that follows
        // it.
        const uint8_t step = in.byte();
        if (step == 0xFF) {
            ++day;  // the log moves to the next day
            continue;
        }
        exporter->process(day, std::string(in.untilZero()));
    }
    exporter->writeOutput();
    // Once the output is written, no record may still be held back.
    VRX_FUZZ_CHECK(exporter->keptRecords() == 0);
    // The exporter is destroyed before its files are read back.
    exporter.reset();
    checkExportFiles(station.exportDir);
    return 0;
}
