#pragma once
// A station with its own settings file whose shared and private table directories are fresh.
// With VRX_TEST_ENGINE=postgresql the two aliases point at fresh schemas of the test server instead
// (its URI in the file named by VRX_TEST_PG_URI_FILE), so the same tests run on both engines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "db/engine.h"
#include "db/pg_engine.h"
#include "settings/inisoubor.h"
#include "testutil.h"

namespace vrx::test {

// Whether this run keeps the tables on the test server.
inline bool onServer() {
    const char* e = std::getenv("VRX_TEST_ENGINE");
    return e && std::string(e) == "postgresql";
}

// The test server's URI; empty (with the reason in `why`) when there is none to use.
inline std::string serverUri(std::string& why) {
    const char* f = std::getenv("VRX_TEST_PG_URI_FILE");
    std::string uri;
    if (f) std::ifstream(f) >> uri;
    if (!f || uri.empty()) why = "VRX_TEST_PG_URI_FILE names no started test server";
    if (uri == "none") why = "no PostgreSQL server binaries installed (package postgresql): server tests skipped";
    return why.empty() ? uri : std::string();
}

// A fresh schema on the test server, removed with the object.
class TempSchema {
  public:
    TempSchema(const std::string& uri, const std::string& tag) {
        static int counter = 0;
        name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + tag;
        location_ = uri + (uri.find('?') == std::string::npos ? "?" : "&") + "schema=" + name_;
        ok_ = db::serverExec(location_, "CREATE SCHEMA \"" + name_ + "\"", error_);
    }
    ~TempSchema() {
        std::string ignored;
        if (ok_) (void)db::serverExec(location_, "DROP SCHEMA \"" + name_ + "\" CASCADE", ignored);
    }
    TempSchema(const TempSchema&) = delete;
    TempSchema& operator=(const TempSchema&) = delete;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& location() const { return location_; }

  private:
    std::string name_, location_, error_;
    bool ok_ = false;
};

// Removes a table whichever engine holds it (a file removed by hand, a table dropped on the server).
inline void removeTable(const std::string& directory, const std::string& name) {
    if (db::isServerLocation(directory)) {
        (void)db::engine().table(directory, name)->drop();
    } else {
        std::filesystem::remove(directory + "/" + name + ".DB");
    }
}

// Skips a test about table files when the tables are on the server.
#define VRX_FILES_ONLY() \
    if (::vrx::test::onServer()) GTEST_SKIP() << "about table files; the tables are on the server in this run"

class DbFixture : public ::testing::Test {
  protected:
    explicit DbFixture(Storage storage = Storage::Memory) : dir(storage) {}
    void SetUp() override {
        shared = dir.path() + "/spol";
        priv = dir.path() + "/priv";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(priv);
        if (onServer()) {
            std::string why;
            const std::string uri = serverUri(why);
            if (uri.empty()) GTEST_SKIP() << why;
            sharedSchema_ = std::make_unique<TempSchema>(uri, "spol");
            privSchema_ = std::make_unique<TempSchema>(uri, "priv");
            ASSERT_TRUE(sharedSchema_->ok()) << sharedSchema_->error();
            ASSERT_TRUE(privSchema_->ok()) << privSchema_->error();
            shared = sharedSchema_->location();
            priv = privSchema_->location();
        }
        setSettingsPath(dir.file("VORAX.INI"));
        ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", priv));
    }
    void TearDown() override { setSettingsFile("VORAX.INI"); }

    TempDir dir;
    std::string shared, priv;
    std::unique_ptr<TempSchema> sharedSchema_, privSchema_;
};

}  // namespace vrx::test
