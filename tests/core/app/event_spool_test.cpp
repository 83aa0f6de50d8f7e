// The event queue file: order, a torn last entry, a backlog larger than memory, the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/event_spool.h"
#include "text/strutil.h"
#include "testutil.h"

using namespace vrx;
using app::EventSpool;
using app::SpooledEvent;

TEST(EventSpool, KeepsOrderAcrossReopeningAndCutsATornEnd) {
    test::TempDir dir;
    std::string error;
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        ASSERT_TRUE(s.append({{1, "A"}, {2, std::string("B\n:\0 x", 6)}, {3, ""}}, error)) << error;
        ASSERT_TRUE(s.markInFlight(1, 7, error));
        ASSERT_TRUE(s.markStored(1, error)) << error;
        ASSERT_TRUE(s.append({{4, "D"}}, error));
    }
    struct stat st;
    ASSERT_EQ(::stat(dir.file("FRONTA.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u);  // nobody else reads what the panel printed
    {
        std::ofstream torn(dir.file("FRONTA.DAT"), std::ios::app | std::ios::binary);
        torn << "5 10:POLOV";  // a kill in the middle of an append
    }
    EventSpool s;
    ASSERT_TRUE(s.open(dir.path(), error)) << error;
    EXPECT_FALSE(s.openNote().empty());
    EXPECT_EQ(s.pending(), 3u);
    auto head = s.head(10, error);
    ASSERT_EQ(head.size(), 3u);
    EXPECT_EQ(head[0].text, std::string("B\n:\0 x", 6));
    EXPECT_EQ(head[1].text, "");
    EXPECT_EQ(head[2].date, 4);
    ASSERT_TRUE(s.append({{6, "F"}}, error));
    ASSERT_TRUE(s.markStored(4, error));
    EXPECT_EQ(s.pending(), 0u);
    ASSERT_EQ(::stat(dir.file("FRONTA.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);  // an emptied queue starts its file anew

    EventSpool second;
    EXPECT_FALSE(second.open(dir.path(), error));  // one station per queue
    EXPECT_NE(error.find("FRONTA.DAT"), std::string::npos);
}

TEST(EventSpool, NoPrivateDirectoryIsAnErrorNotAQueueInTheRoot) {
    EventSpool s;
    std::string error;
    EXPECT_FALSE(s.open("", error));
    EXPECT_NE(error.find("PrivTabulky"), std::string::npos) << error;
    EXPECT_FALSE(s.isOpen());
}

TEST(EventSpool, ABacklogLargerThanMemoryComesBackInOrder) {
    test::TempDir dir;
    std::string error;
    EventSpool s;
    ASSERT_TRUE(s.open(dir.path(), error)) << error;
    const long total = static_cast<long>(EventSpool::kMemoryEntries) * 2 + 17;
    std::vector<SpooledEvent> batch;
    for (long i = 0; i < total; ++i) {
        batch.push_back({i, "UDALOST " + std::to_string(i)});
        if (batch.size() == 5000) {
            ASSERT_TRUE(s.append(batch, error)) << error;
            batch.clear();
        }
    }
    ASSERT_TRUE(s.append(batch, error));
    EXPECT_EQ(s.pending(), static_cast<size_t>(total));
    long expected = 0;
    while (s.pending() > 0) {
        auto head = s.head(7000, error);
        ASSERT_FALSE(head.empty()) << error;
        for (const auto& e : head) {
            ASSERT_EQ(e.date, expected);
            ASSERT_EQ(e.text, "UDALOST " + std::to_string(expected));
            ++expected;
        }
        ASSERT_TRUE(s.markInFlight(head.size(), expected, error));
        ASSERT_TRUE(s.markStored(head.size(), error)) << error;
    }
    EXPECT_EQ(expected, total);
}

namespace {

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void appendBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::app | std::ios::binary);
    f << bytes;
}

}  // namespace

// The input not made into events yet (a line received in part) is in the queue with the events,
// whatever the process does next: it is there after a kill, after the queue emptied and started its
// file anew, and a write a kill cut off is made again from it instead of half-kept.
TEST(EventSpool, TheInputNotMadeIntoEventsOutlivesTheProcess) {
    test::TempDir dir;
    const std::string data = dir.file("FRONTA.DAT");
    std::string error;
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        EXPECT_EQ(s.unfinished(), "");
        ASSERT_TRUE(s.append({}, std::string("N00\0", 4), error)) << error;  // what the port gave
        ASSERT_TRUE(s.append({{5, "N001"}}, "N0", error)) << error;          // the line cut from it
    }                                                                        // killed
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        EXPECT_EQ(s.unfinished(), "N0");
        EXPECT_EQ(s.pending(), 1u);
        EXPECT_TRUE(s.openNote().empty());
        // A kill in the middle of the next write: its event is whole, the input behind it is not.
        appendBytes(data, "5 4:N002\nP 3:N0");
    }
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        // The event goes with the torn input: the input before it is whole and makes it again.
        EXPECT_EQ(s.unfinished(), "N0");
        EXPECT_EQ(s.pending(), 1u);
        auto head = s.head(10, error);
        ASSERT_EQ(head.size(), 1u);
        EXPECT_EQ(head[0].text, "N001");
        // Stored: the queue starts its file anew and keeps the input in its state meanwhile.
        ASSERT_TRUE(s.markInFlight(1, 1, error)) << error;
        ASSERT_TRUE(s.markStored(1, error)) << error;
        EXPECT_EQ(fileText(data), "");
        EXPECT_EQ(s.unfinished(), "N0");
    }
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        EXPECT_EQ(s.unfinished(), "N0");
        EXPECT_EQ(s.pending(), 0u);
        // A kill in the middle of the first write after that: no event is kept without its input.
        appendBytes(data, "5 4:N002\n");
    }
    EventSpool s;
    ASSERT_TRUE(s.open(dir.path(), error)) << error;
    EXPECT_EQ(s.unfinished(), "N0");
    EXPECT_EQ(s.pending(), 0u);
    ASSERT_TRUE(s.append({{5, "N002"}}, "", error)) << error;
    EXPECT_EQ(s.unfinished(), "");
    EXPECT_EQ(s.pending(), 1u);
}

// A queue an older program left (events only, its state without the input) is read as it stands:
// nothing of it is taken for the remains of a cut write, now or after this program's next start.
TEST(EventSpool, AQueueOfAnOlderProgramIsReadAsItStands) {
    for (bool withState : {true, false}) {
        SCOPED_TRACE(withState ? "with its state" : "without a state");
        test::TempDir dir;
        {
            std::ofstream f(dir.file("FRONTA.DAT"), std::ios::binary);
            f << "45000 6:STARY1\n45000 6:STARY2\n45001 6:STARY3\n";
        }
        if (withState) {
            std::ofstream f(dir.file("FRONTA.STA"), std::ios::binary);
            f << "VORAX FRONTA 1\nhead 15\n";  // the first event is stored already
        }
        std::string error;
        std::vector<std::string> want = {"STARY1", "STARY2", "STARY3"};
        if (withState) want.erase(want.begin());
        for (int start = 0; start < 2; ++start) {
            EventSpool s;
            ASSERT_TRUE(s.open(dir.path(), error)) << error;
            EXPECT_TRUE(s.openNote().empty()) << s.openNote();
            EXPECT_EQ(s.unfinished(), "");
            std::vector<std::string> got;
            for (const SpooledEvent& e : s.head(10, error)) got.push_back(e.text);
            EXPECT_EQ(got, want) << "start " << start;
        }
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        ASSERT_TRUE(s.append({{45002, "NOVY"}}, "NO", error)) << error;
        EXPECT_EQ(s.pending(), want.size() + 1);
    }
}

// A kill after an emptied queue's file was cut off and before its state was written leaves a head
// past the end. The next process appends from the start of the file; a kill before that process
// stores anything must not make the following start skip what it appended.
TEST(EventSpool, AHeadLeftPastTheEndDoesNotHideWhatIsAppendedAfterIt) {
    test::TempDir dir;
    std::string error;
    {
        std::ofstream f(dir.file("FRONTA.STA"), std::ios::binary);
        f << "VORAX FRONTA 1\nhead 5000\nunfinished 2 4e30\n";
    }
    {
        std::ofstream f(dir.file("FRONTA.DAT"), std::ios::binary);  // cut off, state not written
    }
    {
        EventSpool s;
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        EXPECT_EQ(s.unfinished(), "N0");
        EXPECT_EQ(s.pending(), 0u);
        ASSERT_TRUE(s.append({{5, "N001"}, {5, "N002"}}, "N", error)) << error;
    }  // killed before anything was stored
    EventSpool s;
    ASSERT_TRUE(s.open(dir.path(), error)) << error;
    EXPECT_EQ(s.pending(), 2u);
    EXPECT_EQ(s.unfinished(), "N");
    EXPECT_EQ(s.head(10, error).size(), 2u);
}

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// The queue's files and the full log as a kill at one moment leaves them, and how much of the
// received input the process had put into the queue by then.
struct KillPoint {
    std::string data, state;
    bool hasState = false;
    size_t storedLines = 0;
    size_t queuedBytes = 0;
    std::string where;
};

// An intake as the collector runs it, every step a possible moment of a kill: what the port gave is
// appended first, the lines cut from it follow with the rest, batches are stored now and then and
// the queue empties now and then. Every start after a kill is killed again at each moment of its
// open, of settling the batch it found in flight and of its first read, and started once more.
class KillEverywhere : public ::testing::Test {
  protected:
    static inline KillEverywhere* current = nullptr;
    test::TempDir dir;
    std::string port;                // everything the panel prints, in order
    size_t received = 0;             // of it read by the intake
    size_t queuedBytes = 0;          // of it in the queue once an append returned
    std::vector<std::string> table;  // the full log's lines
    std::string step;
    std::vector<KillPoint> points;
    // Where the moments of a kill go while a start after one runs, and that start's directory.
    std::vector<KillPoint>* later = nullptr;
    std::string laterDir;

    static KillPoint filesOf(const std::string& where) {
        KillPoint p;
        p.data = readWhole(where + "/FRONTA.DAT");
        p.hasState = std::filesystem::exists(where + "/FRONTA.STA");
        if (p.hasState) p.state = readWhole(where + "/FRONTA.STA");
        return p;
    }

    void SetUp() override {
        current = this;
        EventSpool::afterFileChange = [] { current->snapshot(); };
    }
    void TearDown() override {
        EventSpool::afterFileChange = nullptr;
        current = nullptr;
    }

    void snapshot() {
        std::vector<KillPoint>& into = later ? *later : points;
        KillPoint p = filesOf(later ? laterDir : dir.path());
        p.storedLines = table.size();
        p.queuedBytes = queuedBytes;
        p.where = step;
        // A write of the data file cut off by the kill after any of its bytes (in a start after a
        // kill: after its first, middle and last but one byte).
        if (!into.empty() && p.data.size() > into.back().data.size() &&
            p.data.compare(0, into.back().data.size(), into.back().data) == 0) {
            KillPoint torn = into.back();
            torn.where = step + " (torn)";
            const size_t from = into.back().data.size(), to = p.data.size();
            for (size_t n = from + 1; n < to; ++n) {
                if (later && n != from + 1 && n != (from + to) / 2 && n != to - 1) continue;
                torn.data = p.data.substr(0, n);
                into.push_back(torn);
            }
        }
        into.push_back(std::move(p));
    }

    static std::vector<SpooledEvent> cut(std::string& unfinished) {
        std::vector<SpooledEvent> lines;
        for (size_t nl; (nl = unfinished.find('\n')) != std::string::npos;) {
            lines.push_back({1, unfinished.substr(0, nl)});
            unfinished.erase(0, nl + 1);
        }
        return lines;
    }

    // One read of the port and its appends: the bytes first, then the lines cut from them.
    void tick(EventSpool& s, std::string& unfinished, size_t chunk) {
        std::string error;
        const std::string got = port.substr(received, chunk);
        received += got.size();
        unfinished += got;
        step = "read appended";
        ASSERT_TRUE(s.append({}, unfinished, error)) << error;
        queuedBytes = received;
        const auto lines = cut(unfinished);
        step = "lines appended";
        ASSERT_TRUE(s.append(lines, unfinished, error)) << error;
    }

    void store(EventSpool& s, size_t max) {
        std::string error;
        const auto batch = s.head(max, error);
        ASSERT_TRUE(error.empty()) << error;
        if (batch.empty()) return;
        step = "batch in flight";
        ASSERT_TRUE(s.markInFlight(batch.size(), static_cast<long>(table.size()) + 1, error)) << error;
        for (const auto& e : batch) table.push_back(e.text);
        step = "batch committed";
        snapshot();
        step = "batch stored";
        ASSERT_TRUE(s.markStored(batch.size(), error)) << error;
    }

    // The collector's work from a start on: the queue opened, `ticks` reads of the port (of
    // `chunk` bytes each), a store every other tick, all of it at the last.
    void run(size_t chunk, int ticks) {
        std::string error;
        EventSpool s;
        step = "open";
        ASSERT_TRUE(s.open(dir.path(), error)) << error;
        std::string unfinished = s.unfinished();
        for (int t = 0; t < ticks && received < port.size(); ++t) {
            tick(s, unfinished, chunk);
            if (t % 2 == 1) store(s, 3);
        }
        store(s, 1000);
    }

    // The process started again from the files a kill left: what the log and the queue hold
    // together is what the port gave, from its start, up to at least what had been queued. With
    // `again` that start is killed at each of its own moments and the next one checked as well.
    void recover(const KillPoint& p, bool again) {
        SCOPED_TRACE("kill at: " + p.where + ", data file of " + std::to_string(p.data.size()) + " bytes");
        test::TempDir there;
        writeWhole(there.file("FRONTA.DAT"), p.data);
        if (p.hasState) writeWhole(there.file("FRONTA.STA"), p.state);
        const std::vector<std::string> log(table.begin(), table.begin() + static_cast<long>(p.storedLines));
        std::vector<KillPoint> moments;
        if (again) {
            later = &moments;
            laterDir = there.path();
            queuedBytes = p.queuedBytes;
            step = p.where + ", then at the start after it";
        }
        std::string error;
        EventSpool s;
        bool ok = s.open(there.path(), error);
        if (ok && s.hasInFlight()) {
            const auto& batch = s.inFlightEvents();
            const size_t first = static_cast<size_t>(s.inFlightFirstNumber());
            bool stored = first + batch.size() - 1 <= log.size();
            for (size_t i = 0; stored && i < batch.size(); ++i) stored = log[first - 1 + i] == batch[i].text;
            ok = s.resolveInFlight(stored, error);
        }
        std::string got;
        for (const auto& line : log) got += line + "\n";
        for (const auto& e : s.head(s.pending(), error)) got += e.text + "\n";
        got += s.unfinished();
        if (ok && again && got.size() < port.size()) {
            // The start goes on reading where the killed process stopped; a kill in the middle of
            // its first read and appends.
            if (moments.empty()) snapshot();
            std::string unfinished = s.unfinished();
            received = got.size();
            step = p.where + ", then at the first read after it";
            tick(s, unfinished, 9);
        }
        later = nullptr;
        ASSERT_TRUE(ok) << error;
        ASSERT_LE(got.size(), port.size());
        EXPECT_EQ(got, port.substr(0, got.size())) << "lost, doubled or out of order";
        EXPECT_GE(got.size(), p.queuedBytes) << "input that was in the queue is gone";
        for (KillPoint& next : moments) {
            next.storedLines = p.storedLines;
            recover(next, false);
            if (HasFailure()) return;
        }
    }
};

}  // namespace

TEST_F(KillEverywhere, AKillAtAnyMomentLosesNothingTheQueueHeld) {
    for (int n = 1; n <= 40; ++n) port += text::format("N%07d\r\n", n);
    // Reads that end inside lines and reads of several lines; starts again in the middle.
    run(7, 6);
    run(23, 5);
    run(1, 12);
    run(64, 4);
    ASSERT_EQ(received, port.size());
    ASSERT_GT(points.size(), 100u);
    const auto all = points;
    for (const KillPoint& p : all) {
        recover(p, true);
        if (HasFailure()) break;
    }
}
