// The collector's start and end as a station meets them: directories with Czech letters in a
// settings file of either encoding, the end asked for by any of the signals that would otherwise
// end it unannounced, and the full operating log left whole in its file after the end.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "collector_station.h"
#include "panelsim.h"
#include "text/charset.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

constexpr int kUnspecified = 19;  // "MHU 109": lines stored as printed

bool print(const panelsim::PseudoTerminal& pty, const std::string& bytes) {
    return panelsim::writeAll(pty.master(), bytes.data(), bytes.size(), nullptr);
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// --- Directories with Czech letters -------------------------------------------------------------

enum class Encoding { Windows1250, Utf8, Utf8WithMark };

struct PathCase {
    const char* name;
    Encoding encoding;
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class CzechPaths : public test::CollectorStation, public ::testing::WithParamInterface<PathCase> {};

}  // namespace

// "společné/spol", "společné/priv" and the online print file "společné/tisk.txt": the queue, the
// tables and the print file are the files of those names, whichever encoding the settings file has.
TEST_P(CzechPaths, TheStationsFilesAreTheFilesOfTheirNames) {
    const std::string root = dir.path() + "/společné";  // the file system's name (UTF-8)
    shared = root + "/spol";
    priv = root + "/priv";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(priv);
    const std::string root1250 = text::utf8ToCp1250(root);
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    const INISOUBOR& ini = settings();
    ASSERT_TRUE(ini.writeString("ADRESARE", "SpolTabulky", root1250 + "/spol"));
    ASSERT_TRUE(ini.writeString("ADRESARE", "PrivTabulky", root1250 + "/priv"));
    ASSERT_TRUE(ini.writeString("ADRESARE", "Tisk", root1250 + "/tisk.txt"));
    ASSERT_TRUE(ini.writeString("TISK", "RezimTisku", "ONLINE"));
    ASSERT_TRUE(ini.writeString("TISK", "CiloveZarizeni", "DISK"));
    service::initializeTables({service::InitTable::Filtry, service::InitTable::Histor, service::InitTable::Audit},
                              nullptr);
    ASSERT_TRUE(std::filesystem::exists(shared + "/HISTOR.DB"));
    if (GetParam().encoding != Encoding::Windows1250) {
        // The same settings as an editor on Linux saves them.
        const std::string utf8 = text::cp1250ToUtf8(readAll(ini.path()));
        std::ofstream(ini.path(), std::ios::binary | std::ios::trunc)
            << (GetParam().encoding == Encoding::Utf8WithMark ? "\xEF\xBB\xBF" : "") << utf8;
    }
    const pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "Č1\r\nČ2\r\nČ3\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 3; }, 10000)) << journalText();
    ASSERT_TRUE(waitFor([&] { return readAll(root + "/tisk.txt").find("3 ") != std::string::npos; }, 10000))
        << journalText();
    EXPECT_EQ(stop(pid), 0) << journalText();
    EXPECT_TRUE(std::filesystem::exists(priv + "/FRONTA.DAT")) << journalText();
    EXPECT_EQ(journalText().find("Nelze"), std::string::npos) << journalText();
    EXPECT_NE(journalText().find("online tisk běží"), std::string::npos) << journalText();
    // Nothing under a name made of the wrong bytes.
    std::vector<std::string> top;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_directory()) top.push_back(e.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"media", "priv", "spol", "společné"}));
}

INSTANTIATE_TEST_SUITE_P(Settings, CzechPaths,
                         ::testing::Values(PathCase{"Windows1250", Encoding::Windows1250},
                                           PathCase{"Utf8", Encoding::Utf8},
                                           PathCase{"Utf8WithMark", Encoding::Utf8WithMark}));

namespace {

// --- The end --------------------------------------------------------------------------------------

struct SignalCase {
    const char* name;
    int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class EndSignals : public test::CollectorStation, public ::testing::WithParamInterface<SignalCase> {};

}  // namespace

// Each signal whose default would end the collector on the spot ends it in order instead: what the
// port holds is stored, "konec" is said and the exit status is 0.
TEST_P(EndSignals, EndTheCollectorInOrder) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    const pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos; }, 10000))
        << journalText();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "S1\r\nS2\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 2; }, 10000)) << journalText();
    ::kill(pid, GetParam().signal);
    const int status = waitEnd(pid, 20000);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << journalText();
    EXPECT_NE(journalText().find("konec"), std::string::npos) << journalText();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignals,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGUSR1", SIGUSR1}, SignalCase{"SIGUSR2", SIGUSR2},
                                           SignalCase{"SIGALRM", SIGALRM}));

namespace {

struct CopyCase {
    const char* name;
    bool onlinePrinting;  // a second, read-only connection to HISTOR that closes last
};
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class HandCopy : public test::CollectorStation, public ::testing::WithParamInterface<CopyCase> {};

}  // namespace

// After the collector has ended in order, HISTOR.DB copied alone (without anything beside it) holds
// every record: the last program to close the table leaves it whole in its file.
TEST_P(HandCopy, OfTheLogAloneHoldsEveryRecordAfterTheEnd) {
    constexpr int kLines = 300;
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    if (GetParam().onlinePrinting) {
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("ADRESARE", "Tisk", dir.path() + "/tisk.txt"));
        ASSERT_TRUE(ini.writeString("TISK", "RezimTisku", "ONLINE"));
        ASSERT_TRUE(ini.writeString("TISK", "CiloveZarizeni", "DISK"));
    }
    const pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    std::string bytes;
    for (int i = 1; i <= kLines; ++i) bytes += text::format("H%04d\r\n", i);
    ASSERT_TRUE(print(pty, bytes));
    ASSERT_TRUE(waitFor([&] { return storedCount() == kLines; }, 30000)) << storedCount() << journalText();
    EXPECT_EQ(stop(pid), 0) << journalText();

    const std::string copyDir = dir.path() + "/kopie";
    std::filesystem::create_directories(copyDir);
    std::filesystem::copy_file(shared + "/HISTOR.DB", copyDir + "/HISTOR.DB");
    EXPECT_EQ(storedCount(copyDir), kLines);
}

INSTANTIATE_TEST_SUITE_P(Ends, HandCopy,
                         ::testing::Values(CopyCase{"CollectorAlone", false}, CopyCase{"WithOnlinePrinting", true}));
