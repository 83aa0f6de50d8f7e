// The programs meet a damaged table file or settings file: truncated, random bytes, a directory in
// its place, a symbolic link to another file, or unreadable. Each program must end (not crash, not
// run on as if nothing happened) with a message naming the file, and must leave the file as it
// was. An unreadable file stops every user but root, so the program then runs as "nobody".
#include <grp.h>

#include "collector_station.h"
#include "core/db/damaged_test.h"
#include "panelsim.h"

using namespace vrx;
using test::Damage;

namespace {

constexpr int kUnspecified = 19;

struct Ended {
    int status = -1;  // the raw wait status; -1 when the program did not end in time
    std::string output;
};

const Damage kEveryDamage[] = {Damage::Truncated, Damage::RandomBytes, Damage::Directory, Damage::LinkToOtherFile,
                               Damage::Unreadable};

class DamagedFiles : public test::CollectorStation {
  protected:
    void SetUp() override {
        test::CollectorStation::SetUp();
        if (HasFatalFailure()) return;
        dedado = dir.path() + "/dedado";
        std::filesystem::create_directories(dedado);
        std::filesystem::create_directories(dir.path() + "/zhist");
        ASSERT_TRUE(pty.open());
        configurePort(pty.slavePath(), kUnspecified);
        {
            // Enough records that half the file misses some.
            TABHISTOR h;
            ASSERT_TRUE(h.open(0, 1, 0));
            ASSERT_TRUE(h.beginTransaction());
            for (int i = 1; i <= 3000; ++i) {
                h.clearRecord();
                h.rec.Cislo = i;
                h.rec.Datum = 46000 + i / 100;
                setText(h.rec.Retezec, "POPLACH ZONA " + std::to_string(i) + std::string(100, '.'));
                ASSERT_TRUE(h.save(1));
            }
            ASSERT_TRUE(h.commitTransaction());
        }
        // Cut in half, the service tool's settings lose the line of the shared tables.
        std::ofstream(dedado + "/DEDADO.INI", std::ios::binary)
            << "[ADRESARE]\r\nPrivTabulky=" << priv << "\r\nZalohaHist=" << dir.path()
            << "/zhist\r\nSpolTabulky=" << shared << "\r\n";
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (e.is_regular_file()) saved_.emplace_back(e.path().string(), test::bytesOf(e.path().string()));
        }
        // "nobody" reaches and writes everything of the station.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
        ::chmod(dir.path().c_str(), 0777);
    }

    // The station as SetUp left it.
    void restore() {
        for (const std::string& d : {shared, priv, dedado, dir.path() + "/zhist"}) {
            for (const auto& e : std::filesystem::directory_iterator(d)) {
                if (e.path().filename() != "DEDADO.INI") std::filesystem::remove_all(e.path());
            }
        }
        std::filesystem::remove_all(dir.file("VORAX.INI"));
        std::filesystem::remove_all(dedado + "/DEDADO.INI");
        for (const auto& [path, bytes] : saved_) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            ::chmod(path.c_str(), 0666);
        }
    }

    // Runs the program in `cwd`, as "nobody" when asked, until it ends (at most 15 s); standard
    // output and error together.
    Ended run(const std::vector<std::string>& args, const std::string& cwd, bool asNobody) {
        const pid_t pid = spawn(args, cwd, asNobody);
        if (pid < 0) return {};
        Ended e;
        e.status = waitEnd(pid, 15000);
        if (e.status == -1) killHard(pid);
        e.output = journalText(outPath());
        return e;
    }

    // Starts the program in `cwd`, as "nobody" when asked, its standard output and error into
    // outPath(); -1 when it cannot be started.
    pid_t spawn(const std::vector<std::string>& args, const std::string& cwd, bool asNobody) {
        const int out = ::open(outPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(cwd.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(90);
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(91);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(92);
        }
        ::close(out);
        if (pid > 0) running.push_back(pid);
        return pid;
    }
    std::string outPath() const { return dir.path() + "/out.txt"; }

    panelsim::PseudoTerminal pty;
    std::string dedado;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// One damaged file and every program that meets it: a case each, so that they run side by side.
struct FileCase {
    const char* name;
};

// The file's name in the test's name.
void PrintTo(const FileCase& c, std::ostream* os) {
    for (const char* p = c.name; *p; ++p) *os << (*p == '.' ? '_' : *p);
}

class EachDamagedFile : public DamagedFiles, public ::testing::WithParamInterface<FileCase> {};

}  // namespace

TEST_P(EachDamagedFile, EachProgramNamesItEndsAndLeavesItAlone) {
    const bool root = ::geteuid() == 0;
    const std::string collector = VRX_COLLECTOR, dedadoExe = VRX_DEDADO;
    struct Program {
        const char* name;
        std::vector<std::string> args;
        std::string cwd;
    };
    const Program collectorRun{"vorax-collector", {collector}, dir.path()};
    const Program show{"Dedado show HISTOR", {dedadoExe, "show", "HISTOR"}, dedado};
    const Program init{"Dedado init", {dedadoExe, "init"}, dedado};
    const Program backup{"Dedado backup log", {dedadoExe, "backup", "log"}, dedado};
    struct File {
        std::string path, name, other;  // `other`: the file a link in its place leads to
        std::vector<const Program*> programs;
    };
    const File files[] = {
        {dir.file("VORAX.INI"), "VORAX.INI", shared + "/HISTOR.DB", {&collectorRun}},
        {dedado + "/DEDADO.INI", "DEDADO.INI", shared + "/HISTOR.DB", {&show}},
        {shared + "/HISTOR.DB", "HISTOR.DB", shared + "/KODY.DB", {&collectorRun, &show, &init, &backup}},
        {priv + "/FILTRY.DB", "FILTRY.DB", shared + "/KODY.DB", {&collectorRun}},
    };
    bool met = false;
    for (const File& f : files) {
        if (f.name != GetParam().name) continue;
        met = true;
        for (Damage d : kEveryDamage) {
            // The filter table holds too little to miss a record when cut.
            if (f.name == "FILTRY.DB" && d == Damage::Truncated) continue;
            for (const Program* p : f.programs) {
                SCOPED_TRACE(std::string(p->name) + ": " + f.name + ", " + test::damageName(d));
                restore();
                test::damage(f.path, d, f.other);
                const test::FileRecord before = test::recordOf(f.path);
                const Ended e = run(p->args, p->cwd, root && d == Damage::Unreadable);
                ASSERT_NE(e.status, -1) << "still running:\n" << e.output;
                EXPECT_TRUE(WIFEXITED(e.status)) << "crashed: " << e.status << "\n" << e.output;
                EXPECT_NE(WEXITSTATUS(e.status), 0) << e.output;
                EXPECT_NE(e.output.find(f.name), std::string::npos) << e.output;
                const test::FileRecord after = test::recordOf(f.path);
                EXPECT_TRUE(after == before) << test::describe(before) << " -> " << test::describe(after);
            }
        }
    }
    EXPECT_TRUE(met) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Files, EachDamagedFile,
                         ::testing::Values(FileCase{"VORAX.INI"}, FileCase{"DEDADO.INI"}, FileCase{"HISTOR.DB"},
                                           FileCase{"FILTRY.DB"}));

// The windowed programs, without a display: a settings file that cannot serve is named with its
// cause in a box that stays until it is answered (here SIGTERM answers it, as the end of the
// desktop session does), then the program ends without having run on or written the file. A
// truncated file is still a settings file, only shorter: the program starts and says what is missing.
TEST_F(DamagedFiles, WindowedProgramsNameTheDamagedSettingsFileAndEnd) {
    ASSERT_EQ(::setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    const bool root = ::geteuid() == 0;
    struct Program {
        const char* name;
        std::vector<std::string> args;
        std::string cwd, file, fileName;
        int exitCode;
        const char* running;  // the program's line once it runs on, damaged or not
    };
    const Program programs[] = {
        {"vorax", {VRX_VORAX}, dir.path(), dir.file("VORAX.INI"), "VORAX.INI", 3, "vorax: provoz"},
        // Dedado runs on and says which directory of its settings is missing.
        {"Dedado", {VRX_DEDADO}, dedado, dedado + "/DEDADO.INI", "DEDADO.INI", 1, "adresář společných tabulek"},
    };
    for (const Program& p : programs) {
        for (Damage d : kEveryDamage) {
            SCOPED_TRACE(std::string(p.name) + ": " + p.fileName + ", " + test::damageName(d));
            restore();
            test::damage(p.file, d, shared + "/HISTOR.DB");
            const test::FileRecord before = test::recordOf(p.file);
            const pid_t pid = spawn(p.args, p.cwd, root && d == Damage::Unreadable);
            ASSERT_GT(pid, 0);
            const bool truncated = d == Damage::Truncated;
            // Shorter settings may hold the program at a box of its start-up (a missing directory):
            // its line on standard error says it got there.
            const std::string box = std::string(p.name) + ": Chyba: ";
            const std::string awaited = truncated ? std::string(p.running) + "' or '" + box : "program končí";
            std::string output;
            const bool said = waitFor(
                [&] {
                    output = journalText(outPath());
                    if (!truncated) return output.find("program končí") != std::string::npos;
                    return output.find(p.running) != std::string::npos || output.find(box) != std::string::npos;
                },
                15000);
            int status = -1;
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGTERM);
                status = waitEnd(pid, 15000);
            } else {
                std::erase(running, pid);
            }
            output = journalText(outPath());
            EXPECT_TRUE(said) << "no '" << awaited << "':\n" << output;
            ASSERT_NE(status, -1) << "still running:\n" << output;
            if (truncated) {
                // SIGTERM ends the running program in order; during a start-up box it just ends it.
                const bool inOrder = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                const bool atBox = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
                EXPECT_TRUE(inOrder || atBox) << "status " << status << "\n" << output;
            } else {
                EXPECT_TRUE(WIFEXITED(status)) << "crashed: " << status << "\n" << output;
                EXPECT_EQ(WEXITSTATUS(status), p.exitCode) << output;
                EXPECT_NE(output.find(p.fileName), std::string::npos) << output;
                EXPECT_EQ(output.find(p.running), std::string::npos) << "ran on:\n" << output;
            }
            const test::FileRecord after = test::recordOf(p.file);
            EXPECT_TRUE(after == before) << test::describe(before) << " -> " << test::describe(after);
        }
    }
}
