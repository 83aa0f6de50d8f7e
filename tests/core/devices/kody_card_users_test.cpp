// Card users looked up in the codes table of the shared tables.
#include <filesystem>

#include "db/tables.h"
#include "device_testutil.h"
#include "devices/factory.h"
#include "devices/kody_card_users.h"
#include "platform/app_error.h"
#include "text/cz.h"

namespace vrx::test {
namespace {

// Fixture that points the shared-tables setting ("ADRESARE"/"SpolTabulky") at an empty "spol"
// folder under the test directory, so TABKODY is created and searched there.
class KodyCardUsers : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        shared_ = dir_.path() + "/spol";
        std::filesystem::create_directories(shared_);
        ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", shared_));
    }
    // Writes three rows: codes 3 and 7 are of type 0 with first and last names, and code 9 is of
    // type 1 with an empty last name, so the lookup can be checked for both types.
    void addCodes() {
        TABKODY k;
        ASSERT_TRUE(k.open(0, 1, 1));
        struct {
            int kod;
            int typ;
            const char *jmeno, *prijmeni;
        } rows[] = {{3, 0, "Eva", "Malá"_cz}, {7, 0, "Jan", "Novák"_cz}, {9, 1, "Lékař"_cz, ""}};
        for (const auto& r : rows) {
            k.clearRecord();
            k.rec.Kod = r.kod;
            k.rec.Typ = r.typ;
            setText(k.rec.Jmeno, r.jmeno);
            setText(k.rec.Prijmeni, r.prijmeni);
            ASSERT_TRUE(k.save(1));
        }
        k.close();
    }
    DeviceSources scripted() {
        DeviceSources s;
        // Device creation takes ownership of the ScriptedReader, so its raw pointer is kept in
        // reader for the test to feed lines afterwards.
        s.lineReader = [this](bool) {
            auto r = std::make_unique<ScriptedReader>();
            reader = r.get();
            return r;
        };
        return s;
    }

    std::string shared_;
};

TEST_F(KodyCardUsers, FindByCode) {
    addCodes();
    auto table = makeKodyCardUsers();
    ASSERT_TRUE(table->open());
    std::string first, last;
    ASSERT_TRUE(table->find(7, first, last));
    EXPECT_EQ(first, "Jan");
    EXPECT_EQ(last, "Novák"_cz);
    ASSERT_TRUE(table->find(3, first, last));
    EXPECT_EQ(first, "Eva");
    // An attendance event code is a code too.
    ASSERT_TRUE(table->find(9, first, last));
    EXPECT_EQ(first, "Lékař"_cz);
    EXPECT_EQ(last, "");
    // Absent, zero and negative codes, and one beyond 32 bits, all report not found.
    for (long missing : {8L, 0L, -7L, 1L << 40}) EXPECT_FALSE(table->find(missing, first, last)) << missing;
}

TEST_F(KodyCardUsers, MissingTableIsNotCreated) {
    // Opening fails when the table is absent, and the failed open leaves no table file behind.
    EXPECT_FALSE(makeKodyCardUsers()->open());
    EXPECT_FALSE(TABKODY().exists());
}

TEST_F(KodyCardUsers, DecoderWithoutTheTableCannotBeCreated) {
    // Each of these device types needs the card-user table; creation must throw AppError with
    // kErrorCardUserTable, so returning normally is a failure.
    for (int type : {1, 4, 5, 9}) {
        try {
            createDevice(type, false, false, day(1, 3, 2024), scripted());
            ADD_FAILURE() << type;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message, kErrorCardUserTable);
        }
    }
}

TEST_F(KodyCardUsers, GalaxyInsertsNamesFromTheTable) {
    addCodes();
    setInsertNames(true);
    auto dev = createDevice(1, false, false, day(1, 3, 2024), scripted());
    // Code 007 is found and the name goes in after the code; 008 is not in the table, so that line
    // passes unchanged.
    EXPECT_EQ(texts(run(*dev, *reader, "12:00 PRISTUP UZ. 007 VSTUP\r\n12:00 PRISTUP UZ. 008 VSTUP\r\n")),
              (std::vector<std::string>{"12:00 PRISTUP UZ. 007 Jan Novák VSTUP"_cz, "12:00 PRISTUP UZ. 008 VSTUP"}));
}

}  // namespace
}  // namespace vrx::test
