#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "testutil.h"
#include "text/charset.h"
#include "text/dates.h"

using vrx::INISOUBOR;
using vrx::test::TempDir;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
}

}  // namespace

TEST(Settings, MissingFileGivesDefaults) {
    TempDir dir;
    INISOUBOR ini = INISOUBOR::atPath(dir.file("VORAX.INI"));
    EXPECT_EQ(ini.readString("SYSTEM", "Rezim", "S", 20), "S");
    EXPECT_EQ(ini.readNumber("USTREDNA", "Ustredna", 8), 8);
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 0);
    EXPECT_EQ(ini.readLong("EPD", "OdData", 0), 0);
    EXPECT_DOUBLE_EQ(ini.readReal("PORT", "StopBity", 1.0), 1.0);
    EXPECT_EQ(ini.readDate("SYSTEM", "Datum", 1), 1);
    EXPECT_EQ(ini.readString("ADRESARE", "SpolTabulky", ""), "");
}

TEST(Settings, ClassicProfileParsing) {
    TempDir dir;
    std::string path = dir.file("VORAX.INI");
    spit(path,
         "; comment line\r\n"
         "[system]\r\n"
         "  rezim =  prohlizec  \r\n"
         "Datum=31.02.2001\r\n"
         "[PORT]\r\n"
         "Rychlost = 9600\r\n"
         "StopBity=1.500000\r\n"
         ";Jmeno=COM9\r\n"
         "Jmeno=\"COM2\"\r\n"
         "[USTREDNA]\n"
         "IgnoChar=-1\n"
         "EndChar=13abc\n");
    INISOUBOR ini = INISOUBOR::atPath(path);
    EXPECT_EQ(ini.readString("SYSTEM", "Rezim", "S", 20), "prohlizec");
    EXPECT_EQ(ini.readDate("SYSTEM", "Datum", 1), 1);  // no such date
    EXPECT_EQ(ini.readNumber("Port", "RYCHLOST", 0), 9600);
    EXPECT_DOUBLE_EQ(ini.readReal("PORT", "StopBity", 1.0), 1.5);
    EXPECT_EQ(ini.readString("PORT", "Jmeno", "", 9), "COM2");
    EXPECT_EQ(ini.readNumber("USTREDNA", "IgnoChar", 0), -1);
    EXPECT_EQ(ini.readNumber("USTREDNA", "EndChar", 0), 13);
    EXPECT_EQ(ini.readNumber("USTREDNA", "Missing", 7), 7);
    char buf[4];
    EXPECT_EQ(ini.readString("PORT", "Jmeno", buf, sizeof buf, ""), 3);
    EXPECT_STREQ(buf, "COM");
}

TEST(Settings, WritesKeepOtherLinesAndOrder) {
    TempDir dir;
    std::string path = dir.file("VORAX.INI");
    spit(path, "; hand made\r\n[PORT]\r\nJmeno=COM1\r\n; keep me\r\nRychlost=1200\r\n\r\n[TISK]\r\nPort=LPT1\r\n");
    INISOUBOR ini = INISOUBOR::atPath(path);
    EXPECT_TRUE(ini.writeNumber("port", "RYCHLOST", 9600));
    EXPECT_TRUE(ini.writeString("PORT", "Parita", "suda"));
    EXPECT_TRUE(ini.writeReal("PORT", "StopBity", 1.5));
    EXPECT_TRUE(ini.writeDate("SYSTEM", "Datum", vrx::text::dayFromParts(7, 3, 2001)));
    EXPECT_TRUE(ini.writeLong("EPD", "OdData", -1));
    EXPECT_EQ(slurp(path),
              "; hand made\r\n[PORT]\r\nJmeno=COM1\r\n; keep me\r\nRYCHLOST=9600\r\nParita=suda\r\n"
              "StopBity=1.500000\r\n\r\n[TISK]\r\nPort=LPT1\r\n\r\n[SYSTEM]\r\nDatum=07.03.2001\r\n\r\n"
              "[EPD]\r\nOdData=-1\r\n");
    EXPECT_EQ(ini.readDate("SYSTEM", "Datum", 1), vrx::text::dayFromParts(7, 3, 2001));
    EXPECT_EQ(ini.readLong("EPD", "OdData", 0), -1);
}

TEST(Settings, NewFileAndWindows1250Values) {
    TempDir dir;
    std::string path = dir.file("DEDADO.INI");
    INISOUBOR ini = INISOUBOR::atPath(path);
    std::string caption = "Tla\xE8\xEDtko 1";
    EXPECT_TRUE(ini.writeString("TLACITKO1", "Nazev", caption));
    EXPECT_EQ(slurp(path), "[TLACITKO1]\r\nNazev=" + caption + "\r\n");
    EXPECT_EQ(ini.readString("tlacitko1", "nazev", ""), caption);
}

TEST(Settings, EveryDateRoundTripsThroughTheFile) {
    TempDir dir;
    INISOUBOR ini = INISOUBOR::atPath(dir.file("VORAX.INI"));
    for (long day : {1L, 2L, 36957L, 50000L, vrx::text::kLastDay}) {
        ASSERT_TRUE(ini.writeDate("SYSTEM", "Datum", day));
        EXPECT_EQ(ini.readDate("SYSTEM", "Datum", -5), day);
    }
}

TEST(Settings, LongWorkingDirectoryIsNotCut) {
    TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 300) deep += "/adresar_s_dlouhym_jmenem";
    std::filesystem::create_directories(deep);
    vrx::test::ChangeDir cd(deep);
    INISOUBOR ini("VORAX.INI");
    EXPECT_EQ(ini.path(), deep + "/VORAX.INI");
    EXPECT_TRUE(ini.writeNumber("SYSTEM", "RozmerBitmap", 2));
    EXPECT_EQ(INISOUBOR("VORAX.INI").readNumber("SYSTEM", "RozmerBitmap", 0), 2);
    EXPECT_TRUE(std::filesystem::exists(deep + "/VORAX.INI"));
}

TEST(Settings, FailedWriteLeavesTheFileAlone) {
    TempDir dir;
    std::string path = dir.file("VORAX.INI");
    spit(path, "[A]\r\nx=1\r\n");
    INISOUBOR bad = INISOUBOR::atPath(dir.file("missing-dir/VORAX.INI"));
    EXPECT_FALSE(bad.writeNumber("A", "x", 2));
    EXPECT_EQ(slurp(path), "[A]\r\nx=1\r\n");
    // No temporary file is left behind after a successful write.
    ASSERT_TRUE(INISOUBOR::atPath(path).writeNumber("A", "x", 2));
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

namespace {

// Runs `body` in a child process as user "nobody"; its exit status.
template <class F>
int asNobody(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

const std::string kStation = "[SYSTEM]\r\nRezim=SBERAC\r\n[PORT]\r\nRychlost=9600\r\nJmeno=ttyS0\r\n";

}  // namespace

// Files the program can only partly reach: the one key never replaces a file it could not read, and
// a writable file in a folder it cannot write is still written.
TEST(Settings, WritesWhereTheFileOrFolderIsOutOfReach) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    struct Case {
        const char* what;
        mode_t folder, file;
        bool written;
    };
    const Case cases[] = {
        {"file the program cannot read", 0777, 0622, false},
        {"writable file, folder not writable", 0755, 0666, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("VORAX.INI");
        spit(path, kStation);
        ::chmod(dir.path().c_str(), c.folder);
        ::chmod(path.c_str(), c.file);
        const int rc = asNobody([&] { return INISOUBOR::atPath(path).writeNumber("PORT", "Rychlost", 19200) ? 0 : 1; });
        EXPECT_EQ(rc, c.written ? 0 : 1);
        std::string expected = kStation;
        if (c.written) expected.replace(expected.find("9600"), 4, "19200");
        EXPECT_EQ(slurp(path), expected);
    }
}

// A disk with no room for the new content (here a file size limit, which fails writes the same
// way): the write fails and the old file stays whole, whether it is replaced through a temporary
// file or, in a folder the program cannot write, rewritten in place.
TEST(Settings, AWriteWithoutRoomLeavesTheOldFileWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* what;
        mode_t folder;
    } const cases[] = {
        {"through a temporary file", 0777},
        {"in place", 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("VORAX.INI");
        spit(path, kStation);
        ::chmod(dir.path().c_str(), c.folder);
        ::chmod(path.c_str(), 0666);
        const int rc = asNobody([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {static_cast<rlim_t>(kStation.size()), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            return INISOUBOR::atPath(path).writeString("PORT", "Jmeno", std::string(200, 'x')) ? 1 : 0;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(slurp(path), kStation);
    }
}

TEST(Settings, ASymbolicLinkStaysALinkAndItsTargetIsWritten) {
    TempDir dir;
    const std::string target = dir.file("skutecny.ini");
    spit(target, kStation);
    std::filesystem::create_symlink("skutecny.ini", dir.file("VORAX.INI"));
    ASSERT_TRUE(INISOUBOR::atPath(dir.file("VORAX.INI")).writeString("SYSTEM", "Rezim", "PROHLIZEC"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("VORAX.INI")));
    EXPECT_EQ(slurp(target), "[SYSTEM]\r\nRezim=PROHLIZEC\r\n[PORT]\r\nRychlost=9600\r\nJmeno=ttyS0\r\n");
}

// Files from other editors: a byte-order mark before the first section, and numbers left empty.
TEST(Settings, ByteOrderMarkAndEmptyNumbers) {
    TempDir dir;
    const std::string path = dir.file("VORAX.INI");
    spit(path, "\xEF\xBB\xBF[PORT]\r\nRychlost=9600\r\nOnline=\r\nOdData= \r\nStopBity=\r\n");
    INISOUBOR ini = INISOUBOR::atPath(path);
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 9600);
    EXPECT_EQ(ini.readNumber("PORT", "Online", 1), 1);
    EXPECT_EQ(ini.readLong("PORT", "OdData", 7), 7);
    EXPECT_DOUBLE_EQ(ini.readReal("PORT", "StopBity", 1.5), 1.5);
    // A write keeps the mark and does not add a second [PORT].
    ASSERT_TRUE(ini.writeNumber("PORT", "Rychlost", 2400));
    EXPECT_EQ(slurp(path), "\xEF\xBB\xBF[PORT]\r\nRychlost=2400\r\nOnline=\r\nOdData= \r\nStopBity=\r\n");
}

// A settings file that cannot serve is named with what is wrong, and no write turns it into a
// sound-looking file; a missing or sound file is no damage.
TEST(Settings, ADamagedFileIsNamedAndNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* found;  // in the damage text; nullptr: no damage
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, nullptr},
        {"sound", [](const std::string& p) { spit(p, kStation); }, nullptr},
        {"binary data", [](const std::string& p) { spit(p, kStation + std::string("\0\x01\xff", 3)); }, "binární data"},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "je adresář"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("VORAX.INI");
        c.make(path);
        const INISOUBOR ini = INISOUBOR::atPath(path);
        const std::string damage = vrx::settingsDamage(ini);
        if (!c.found) {
            EXPECT_EQ(damage, "");
            EXPECT_TRUE(ini.writeNumber("PORT", "Rychlost", 19200));
            continue;
        }
        EXPECT_NE(damage.find(path), std::string::npos) << damage;
        EXPECT_NE(damage.find(vrx::text::utf8ToCp1250(c.found)), std::string::npos) << damage;
        const std::string before = std::filesystem::is_directory(path) ? "" : slurp(path);
        EXPECT_FALSE(ini.writeNumber("PORT", "Rychlost", 19200));
        EXPECT_EQ(std::filesystem::is_directory(path) ? "" : slurp(path), before);
    }
}

// A settings file saved in UTF-8 (with or without the byte-order mark) reads as the Windows-1250
// text the program works in; a Windows-1250 file, and one that is no valid UTF-8 throughout, reads
// byte for byte. A write keeps the file's own encoding.
TEST(Settings, Utf8IsRecognisedWhereItIsUnambiguous) {
    const std::string cz = "C:\\spole\xE8n\xE9\\priv";              // Windows-1250
    const std::string czUtf8 = "C:\\spole\xC4\x8Dn\xC3\xA9\\priv";  // the same in UTF-8
    const std::string written =
        "\xC8"
        "ern\xFD";  // "Černý" in Windows-1250
    struct Case {
        const char* name;
        std::string content;
        std::string value;       // what "PrivTabulky" reads as
        std::string afterWrite;  // the file after "Jmeno" is written
    } cases[] = {
        {"utf8 with mark", "\xEF\xBB\xBF[ADRESARE]\r\nPrivTabulky=" + czUtf8 + "\r\n", cz,
         "\xEF\xBB\xBF[ADRESARE]\r\nPrivTabulky=" + czUtf8 +
             "\r\nJmeno=\xC4\x8C"
             "ern\xC3\xBD\r\n"},
        {"utf8 without mark", "[ADRESARE]\r\nPrivTabulky=" + czUtf8 + "\r\n", cz,
         "[ADRESARE]\r\nPrivTabulky=" + czUtf8 +
             "\r\nJmeno=\xC4\x8C"
             "ern\xC3\xBD\r\n"},
        {"windows-1250", "[ADRESARE]\r\nPrivTabulky=" + cz + "\r\n", cz,
         "[ADRESARE]\r\nPrivTabulky=" + cz + "\r\nJmeno=" + written + "\r\n"},
        // One line in UTF-8, another in Windows-1250: no valid UTF-8, so it is read as it stands.
        {"mixed", "[ADRESARE]\r\nPrivTabulky=" + cz + "\r\nSpolTabulky=" + czUtf8 + "\r\n", cz,
         "[ADRESARE]\r\nPrivTabulky=" + cz + "\r\nSpolTabulky=" + czUtf8 + "\r\nJmeno=" + written + "\r\n"},
        {"ascii", "[ADRESARE]\r\nPrivTabulky=/srv/priv\r\n", "/srv/priv",
         "[ADRESARE]\r\nPrivTabulky=/srv/priv\r\nJmeno=" + written + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("VORAX.INI");
        spit(path, c.content);
        INISOUBOR ini = INISOUBOR::atPath(path);
        EXPECT_EQ(ini.readString("ADRESARE", "PrivTabulky", ""), c.value);
        ASSERT_TRUE(ini.writeString("ADRESARE", "Jmeno", written));
        EXPECT_EQ(slurp(path), c.afterWrite);
        EXPECT_EQ(ini.readString("ADRESARE", "Jmeno", ""), written);
        EXPECT_EQ(ini.readString("ADRESARE", "PrivTabulky", ""), c.value);
    }
}

// Every change of the file is seen by the next read, also one that keeps its size and time stamp
// and one made through another object or by another program.
TEST(Settings, EveryChangeIsSeenByTheNextRead) {
    TempDir dir;
    const std::string path = dir.file("VORAX.INI");
    spit(path, "[PORT]\r\nRychlost=9600\r\n");
    INISOUBOR ini = INISOUBOR::atPath(path);
    INISOUBOR other = INISOUBOR::atPath(path);
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 9600);
    ASSERT_TRUE(other.writeNumber("PORT", "Rychlost", 4800));
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 4800);
    // In place, the same size, the old modification time put back.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(std::string("[PORT]\r\nRychlost=").size()));
        f << "2400";
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 2400);
    EXPECT_EQ(other.readNumber("PORT", "Rychlost", 0), 2400);
    // Removed: the defaults again.
    std::filesystem::remove(path);
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 7), 7);
    // A new file of the same size in its place.
    spit(path, "[PORT]\r\nRychlost=1200\r\n");
    EXPECT_EQ(ini.readNumber("PORT", "Rychlost", 0), 1200);
}
