// The station registry: registration, removal and the management list, and a
// station disconnected by an administrator ending at its next check.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/aplikace.h"
#include "app/operation.h"
#include "core/operators/login_fixture.h"
#include "service/initialization.h"
#include "stations/registry.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::stations;

namespace {

class Registry : public test::LoginFixture {
  protected:
    std::string line(const std::string& op, const std::string& st) {
        std::string s = op;
        s.resize(20, ' ');
        return s + " " + st;
    }
};

struct FakeTimers : app::Timers {
    std::map<int, int> active;
    void startTimer(int id, int ms) override { active[id] = ms; }
    void stopTimer(int id) override { active.erase(id); }
    bool isActive(int id) const override { return active.count(id) != 0; }
};

struct EndObserver : app::OperationObserver {
    int ends = 0;
    void endRequested() override { ++ends; }
};

}  // namespace

TEST_F(Registry, RegisterReplacesAndUnregisterRemovesOnlyThisStation) {
    ASSERT_TRUE(registerStation("Novak"_cz, "A"));
    ASSERT_TRUE(registerStation("Svoboda", "B"));
    {
        // A stale second record of station A, as a station that ended abnormally may leave.
        TABLOGIN l;
        ASSERT_TRUE(l.open(0, 1, 0));
        l.clearRecord();
        setText(l.rec.P1, "Stary");
        setText(l.rec.P2, "A");
        ASSERT_TRUE(l.save(1));
    }
    ASSERT_TRUE(registerStation("Dvorak"_cz, "A"));
    EXPECT_EQ(registry(), (std::vector<std::string>{"Svoboda@B", "Dvorak@A"_cz}));
    EXPECT_TRUE(unregisterStation("A"));
    EXPECT_TRUE(unregisterStation("C"));  // no record: nothing to do
    EXPECT_EQ(registry(), std::vector<std::string>{"Svoboda@B"});

    TABLOGIN l;
    ASSERT_TRUE(l.open(0, 0, 0));
    ASSERT_TRUE(l.findStation("B"));
    EXPECT_FALSE(l.rec.flag1);
    EXPECT_FALSE(l.rec.flag2);
}

TEST_F(Registry, NamesAreKeptWhole) {
    const std::string stationName(kStationNameChars, 'S');
    const std::string op(19, 'o');
    ASSERT_TRUE(registerStation(op, stationName));
    TABLOGIN l;
    ASSERT_TRUE(l.open(0, 0, 0));
    ASSERT_TRUE(l.findStation(stationName.c_str()));
    EXPECT_EQ(std::string(l.rec.P1), op);
    EXPECT_LE(app::APLIKACE::readComputerName().size(), kStationNameChars);
}

TEST_F(Registry, ManagementListAndDisconnect) {
    registerStation("Novak"_cz, "A");
    registerStation("Svoboda", "B");
    registerStation("Dvorak"_cz, "C");
    StationList list;
    ASSERT_TRUE(list.open());
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.lines(),
              (std::vector<std::string>{line("Novak"_cz, "A"), line("Svoboda", "B"), line("Dvorak"_cz, "C")}));
    EXPECT_EQ(list.disconnect(1), StationList::Disconnect::Done);
    EXPECT_EQ(list.disconnect(2), StationList::Disconnect::Gone);
    EXPECT_EQ(list.lines(), (std::vector<std::string>{line("Novak"_cz, "A"), line("Dvorak"_cz, "C")}));
    EXPECT_EQ(registry(), (std::vector<std::string>{"Novak@A"_cz, "Dvorak@C"_cz}));
}

TEST_F(Registry, DisconnectedStationEndsAtItsNextCheck) {
    service::initializeTables({service::InitTable::Histor}, nullptr);
    FakeTimers timers;
    EndObserver observer;
    app::APLIKACE a;
    a.runMode = app::RunMode::Viewing;
    a.computerName = "A";
    app::Operation op(a, timers);
    op.setObserver(&observer);
    ASSERT_TRUE(op.start());
    registerStation("Novak"_cz, "A");
    a.loggedIn = true;
    a.operatorName = "Novak"_cz;
    op.onTimer(app::kTimerStationCheck);
    EXPECT_EQ(observer.ends, 0);

    StationList admin;  // the administrator at another station
    ASSERT_TRUE(admin.open());
    ASSERT_EQ(admin.lines().size(), 1u);
    ASSERT_EQ(admin.disconnect(0), StationList::Disconnect::Done);
    op.onTimer(app::kTimerStationCheck);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|Stanice odpojena správcem systému"_cz});
    EXPECT_FALSE(timers.isActive(app::kTimerStationCheck));
    EXPECT_FALSE(timers.isActive(app::kTimerRefresh));
}

TEST_F(Registry, HostNamesLongerThanTheFieldAreStationsOfTheirOwn) {
    // A name that fits is the station name as it stands; a longer one gets a stable name of its own
    // that fits, differs from every other host's, and never equals a host name that fits.
    const std::string fits(kStationNameChars, 'h');
    EXPECT_EQ(stationName("STANICE-A"), "STANICE-A");
    EXPECT_EQ(stationName(fits), fits);
    const std::vector<std::string> hosts = {"dispecink-praha-1", "dispecink-praha-2", "dispecink-praha-10",
                                            fits + "x",          fits + "y",          "dispecink-praha-1.firma.cz",
                                            "dispecink-praha-1x"};
    std::set<std::string> names;
    for (const std::string& h : hosts) {
        const std::string n = stationName(h);
        EXPECT_LE(n.size(), kStationNameChars) << h;
        EXPECT_EQ(stationName(h), n) << h;  // the same at every start
        EXPECT_NE(n.find('~'), std::string::npos) << h;
        EXPECT_EQ(n.substr(0, 8), h.substr(0, 8)) << h;
        names.insert(n);
    }
    EXPECT_EQ(names.size(), hosts.size());

    // One login does not replace the other's record; one logout does not end both.
    const std::string a = stationName("dispecink-praha-1"), b = stationName("dispecink-praha-2");
    ASSERT_TRUE(registerStation("Novak"_cz, a));
    ASSERT_TRUE(registerStation("Svoboda", b));
    EXPECT_EQ(registry(), (std::vector<std::string>{"Novak@"_cz + a, "Svoboda@" + b}));
    ASSERT_TRUE(unregisterStation(a));
    EXPECT_EQ(registry(), std::vector<std::string>{"Svoboda@" + b});
    EXPECT_LE(app::APLIKACE::readComputerName().size(), kStationNameChars);
}

TEST_F(Registry, DisconnectTakesTheStationOfTheLineShown) {
    registerStation("Novak"_cz, "A");
    registerStation("Svoboda", "B");
    registerStation("Dvorak"_cz, "C");
    StationList list;
    ASSERT_TRUE(list.open());
    ASSERT_EQ(list.lines().size(), 3u);
    unregisterStation("A");  // another station logs out meanwhile: "B" is now the first record
    EXPECT_EQ(list.disconnect(1), StationList::Disconnect::Done);
    EXPECT_EQ(registry(), std::vector<std::string>{"Dvorak@C"_cz});
    ASSERT_EQ(list.lines().size(), 1u);
    registerStation("Jiny"_cz, "C");  // the station shown is there with another operator
    EXPECT_EQ(list.disconnect(0), StationList::Disconnect::Gone);
    EXPECT_EQ(registry(), std::vector<std::string>{"Jiny@C"_cz});
}
