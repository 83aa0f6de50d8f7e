/*
 * Gives the backup tests a database fixture with an archive directory inside the temporary
 * directory, a freshly created audit table and a message sink that records each shown message and
 * beep instead of showing them. SetUp installs the recorder, and TearDown hands null to the
 * message and clock hooks before the base teardown. makeLog fills the log table and auditTexts
 * reads the audit back in UTF-8.
 */
#pragma once
// Tables, backup directories and recorded messages for the backup and restore tests.
#include <string>
#include <vector>

#include "core/db/dbfixture.h"
#include "db/tables.h"
#include "platform/messages.h"
#include "text/charset.h"
#include "text/dates.h"

namespace vrx::test {

struct Recorded : platform::Messages {
    std::vector<std::string> shown;  // "caption|text" in UTF-8
    int beeps = 0;
    void show(std::string_view caption, std::string_view t, platform::Icon) override {
        shown.push_back(std::string(caption) + "|" + text::cp1250ToUtf8(t));
    }
    // Every question put to the operator is answered no.
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override { ++beeps; }
};

class BackupFixture : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        archive = dir.path() + "/archiv";
        std::filesystem::create_directories(archive);
        platform::setMessages(&messages);
        TABAUDIT a;
        ASSERT_TRUE(a.create());
    }
    void TearDown() override {
        platform::setMessages(nullptr);
        text::setClock(nullptr);
        DbFixture::TearDown();
    }
    // A full operating log with one record per day of `days`.
    void makeLog(const std::vector<long>& days) {
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        ASSERT_TRUE(h.open(0, 1, 0));
        int n = 0;
        for (long d : days) {
            h.clearRecord();
            // Cislo runs 1, 2, 3 in the order of the days, and the text is "udalost n" with the
            // same n.
            h.rec.Cislo = ++n;
            h.rec.Datum = d;
            std::snprintf(h.rec.Retezec, sizeof h.rec.Retezec, "udalost %d", n);
            ASSERT_TRUE(h.save(1));
        }
    }
    // The audit's entries in UTF-8.
    std::vector<std::string> auditTexts() {
        std::vector<std::string> out;
        TABAUDIT a;
        if (!a.open(0, 0, 0) || !a.first()) return out;
        while (!a.eof()) {
            out.push_back(text::cp1250ToUtf8(a.rec.Udalost));
            // A failing next ends the loop, so a read error cannot keep it going.
            if (!a.next()) break;
        }
        return out;
    }
    Recorded messages;
    std::string archive;
};

}  // namespace vrx::test
