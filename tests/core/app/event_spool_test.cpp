// The event queue file: order, a torn last entry, a backlog larger than memory, the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
