// The files printing makes: their mode is the tables' (the event stream is no one else's to read),
// whatever the umask, and a folder named with Czech letters in the settings is the folder of that name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/db/dbfixture.h"
#include "printing/onlntisk.h"
#include "printing/view_print.h"
#include "printing_testutil.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::printing;

namespace {

enum class Output { OnlineFile, ViewToDisk };

struct Case {
    const char* name;
    Output output;
    mode_t umask;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PrintFiles : public test::DbFixture, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        platform::setMessages(&messages);
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        previousUmask = ::umask(GetParam().umask);
    }
    void TearDown() override {
        ::umask(previousUmask);
        platform::setMessages(nullptr);
        DbFixture::TearDown();
    }
    test::PrintMessages messages;
    mode_t previousUmask = 022;
};

}  // namespace

TEST_P(PrintFiles, AreMadeWithTheTablesModeInTheFolderTheSettingsName) {
    const Case& c = GetParam();
    // The folder's name as the file system has it (UTF-8) and as the settings hold it (Windows-1250).
    const std::string folderFs = dir.path() + "/tisk společné";
    std::filesystem::create_directories(folderFs);
    const std::string folder = text::utf8ToCp1250(folderFs);
    std::string made;
    if (c.output == Output::OnlineFile) {
        ASSERT_TRUE(settings().writeString("TISK", "RezimTisku", "ONLINE"));
        ASSERT_TRUE(settings().writeString("TISK", "CiloveZarizeni", "DISK"));
        ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", folder + "/online.txt"));
        ONLINETISK p;
        ASSERT_TRUE(p.start());
        test::addRecords(3);
        p.print();
        EXPECT_EQ(p.queuedRows(), 0);
        made = folderFs + "/online.txt";
    } else {
        TABCTECKY readers;
        ASSERT_TRUE(readers.create());
        ASSERT_TRUE(printTables(false, false, true));
        ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", folder + "/online.txt"));
        EXPECT_EQ(writeViewToDisk("tabulky.txt"), DiskResult::Written);
        made = folderFs + "/tabulky.txt";
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PrintFiles,
                         ::testing::Values(Case{"OnlineFileUmask000", Output::OnlineFile, 0},
                                           Case{"OnlineFileUmask022", Output::OnlineFile, 022},
                                           Case{"ViewToDiskUmask000", Output::ViewToDisk, 0},
                                           Case{"ViewToDiskUmask022", Output::ViewToDisk, 022}));
