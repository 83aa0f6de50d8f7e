// The event queue file: order, a torn last entry, a backlog larger than memory, the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/event_spool.h"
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
