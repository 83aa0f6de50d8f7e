#pragma once
// Messages recorded in UTF-8, and a full operating log filled with numbered records.
#include <string>
#include <vector>

#include "db/tables.h"
#include "platform/messages.h"
#include "text/charset.h"

namespace vrx::test {

struct PrintMessages : platform::Messages {
    std::vector<std::string> shown;  // "caption|text" in UTF-8
    int beeps = 0;
    void show(std::string_view caption, std::string_view t, platform::Icon) override {
        shown.push_back(std::string(caption) + "|" + text::cp1250ToUtf8(t));
    }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override { ++beeps; }
};

// Appends records numbered after the last one, each with `text` and its number.
inline void addRecords(int count, long day = 45000, const std::string& textCp = "Udalost") {
    TABHISTOR h;
    if (!h.exists()) (void)h.create();
    if (!h.open(0, 1, 0)) return;
    int next = h.last() && h.recordCount() > 0 ? h.rec.Cislo + 1 : 1;
    if (!h.beginTransaction()) return;
    for (int i = 0; i < count; ++i, ++next) {
        h.clearRecord();
        h.rec.Cislo = next;
        h.rec.Datum = day;
        setText(h.rec.Retezec, textCp + " " + std::to_string(next));
        if (!h.save(1)) {
            h.rollbackTransaction();
            return;
        }
    }
    (void)h.commitTransaction();
    h.close();
}

}  // namespace vrx::test
