// The hardware buffer unit played by vorax-panelsim on a pseudo-terminal, with one kind of fault or
// a mix of them, read by the headless collector: 300 numbered records, each of which must be stored
// once and in order. Where the protocol cannot know whether a record was lost (a damaged record the
// unit no longer holds, a record handed out again that may have been a new one with the same text),
// the journal says so, and every record missing from the log is covered by such a line. Each unit
// model and fault mix is a case of its own, run side by side with the others.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "collector_station.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

constexpr int kRecords = 300;
// What the journal says whenever a record may have been lost.
constexpr char kMayBeLost[] = "mohl být ztracen";

struct Row {
    const char* name;
    const char* model;  // "handout" or "confirm"
    std::vector<std::string> faults;
    // The fault counter of the unit's summary that must not stay at zero.
    const char* counter;
    // The protocol cannot tell every such fault from a new record (a record handed out again after
    // a new connection): the journal may say that a record may have been lost.
    bool notesAllowed;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.model << "_" << r.name;
}

// vorax-panelsim as the test starts it: its standard output (the pseudo-terminal's path) on a pipe,
// its standard error (the unit's summary at the end) in a file.
class Simulator {
  public:
    Simulator(std::vector<std::string> args, const std::string& errFile) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        args.insert(args.begin(), PANELSIM_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, PANELSIM_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    std::string firstLine(int timeoutMs = 10000) {
        std::string s;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end && s.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char c;
                if (::read(out_, &c, 1) != 1) break;
                s += c;
            }
        }
        return s.substr(0, s.find('\n'));
    }
    // Ends it as Ctrl+C does: it then writes its summary. The exit status, -1 when it had to be killed.
    int interrupt() {
        ::kill(pid_, SIGINT);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// The count a summary line of the unit gives for a counter ("17 late").
long counterOf(const std::string& summary, const std::string& counter) {
    const size_t at = summary.find(" " + counter);
    if (at == std::string::npos) return -1;
    size_t start = summary.rfind(' ', at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return std::atol(summary.substr(start, at - start).c_str());
}

// Journal lines with the text, repeats the journal summarised included.
long journalled(const std::string& journal, const std::string& text) {
    long n = 0;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) == std::string::npos) continue;
        // A summary line counts the repeats after the line written before it.
        const size_t more = line.find("(opakováno ještě ");
        n += more == std::string::npos ? 1 : std::atol(line.c_str() + more + std::strlen("(opakováno ještě "));
    }
    return n;
}

class BufferFaults : public test::CollectorStation, public ::testing::WithParamInterface<Row> {};

}  // namespace

TEST_P(BufferFaults, EveryRecordStoredOnceInOrderOrItsLossJournalled) {
    const Row& row = GetParam();
    std::vector<std::string> lines;
    {
        std::ofstream f(dir.file("records.txt"), std::ios::binary);
        for (int i = 1; i <= kRecords; ++i) {
            lines.push_back(text::format("N%07d", i));
            f << lines.back() << "\r\n";
        }
    }
    std::vector<std::string> args = {"--buffer", "--model", row.model};
    args.insert(args.end(), row.faults.begin(), row.faults.end());
    args.push_back(dir.file("records.txt"));
    const std::string unitLog = dir.file("panelsim.log");
    Simulator sim(args, unitLog);
    const std::string port = sim.firstLine();
    ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    configurePort(port, 19, true);  // "MHU 109": lines stored as printed; BufferTimeout=300

    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    // Until the last record is in (a lost one is not waited for), or the time is up.
    const bool last = waitFor(
        [&] {
            const auto t = texts();
            return std::find(t.begin(), t.end(), lines.back()) != t.end() || !alive(pid);
        },
        240000);
    EXPECT_TRUE(last) << "the last record did not come";
    EXPECT_EQ(stop(pid), 0) << journalText();
    EXPECT_EQ(sim.interrupt(), 0);

    const std::vector<std::string> got = texts();
    // In order and none twice: each stored record is a later one than the record before it.
    long previous = 0, missing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), 8u) << "record " << i + 1 << " is no record of the unit: " << got[i];
        const long n = std::atol(got[i].c_str() + 1);
        ASSERT_GT(n, previous) << "record " << i + 1 << " stored twice or out of order: " << got[i];
        missing += n - previous - 1;
        previous = n;
    }
    missing += kRecords - previous;
    const std::string journal = journalText();
    const long notes = journalled(journal, kMayBeLost);
    std::printf("%s_%s: stored %zu, missing %ld, journal lines about a possible loss %ld\n", row.model, row.name,
                got.size(), missing, notes);
    EXPECT_LE(missing, notes) << "records lost without a word in the journal\n" << journal;
    if (!row.notesAllowed) {
        EXPECT_EQ(missing, 0) << journal;
        EXPECT_EQ(notes, 0) << "the protocol could have recovered\n" << journal;
    }
    // The faults did happen.
    std::ifstream f(unitLog);
    std::stringstream summary;
    summary << f.rdbuf();
    EXPECT_GT(counterOf(summary.str(), row.counter), 0) << summary.str();
}

// BufferTimeout=300 throughout; a late reply comes 800 ms late, past two time-outs. Two faults in
// one exchange (a late reply cut short) are part of the mixes.
const Row kRows[] = {
    {"Late", "handout", {"--late", "6", "--late-ms", "800"}, "late", false},
    {"Late", "confirm", {"--late", "6", "--late-ms", "800"}, "late", false},
    {"Cut", "handout", {"--truncate", "6"}, "truncated", false},
    {"Cut", "confirm", {"--truncate", "6"}, "truncated", false},
    {"Silent", "handout", {"--silence", "9"}, "silent", false},
    {"Silent", "confirm", {"--silence", "9"}, "silent", false},
    {"Expired", "handout", {"--expire", "6"}, "expired", false},
    // A unit that moves on only at the next request hands its last record out again after a new
    // connection: dropped as the same record, and said, as it may have been a new one.
    {"Expired", "confirm", {"--expire", "6"}, "expired", true},
    // The late acceptance of a new connection arrives while a record is awaited.
    {"LateAcceptance", "handout", {"--expire", "10", "--late-open", "2", "--late-ms", "800"}, "late opens", false},
    {"LateAcceptance", "confirm", {"--expire", "10", "--late-open", "2", "--late-ms", "800"}, "late opens", true},
    {"Noisy", "handout", {"--noise", "3", "--bad-checksum", "7"}, "noise", false},
    {"Noisy", "confirm", {"--noise", "3", "--bad-checksum", "7"}, "noise", false},
    {"LateAndCut", "handout", {"--late", "7", "--late-ms", "800", "--truncate", "5"}, "truncated", false},
    {"LateAndCut", "confirm", {"--late", "7", "--late-ms", "800", "--truncate", "5"}, "truncated", false},
    {"Everything",
     "handout",
     {"--late", "13", "--late-ms", "800", "--truncate", "11", "--silence", "17", "--expire", "19", "--noise", "4",
      "--bad-checksum", "10", "--late-open", "2"},
     "late",
     true},
    {"Everything",
     "confirm",
     {"--late", "13", "--late-ms", "800", "--truncate", "11", "--silence", "17", "--expire", "19", "--noise", "4",
      "--bad-checksum", "10", "--late-open", "2"},
     "late",
     true},
};
INSTANTIATE_TEST_SUITE_P(Units, BufferFaults, ::testing::ValuesIn(kRows));
