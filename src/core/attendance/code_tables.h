#pragma once
// Card users, attendance event codes and readers as their dialogs edit them: list lines, the free
// codes, the checks before a row is written, deletion with its audit entry, and the person list
// "OSOBY.TXT".
#include <string>
#include <vector>

#include "db/tables.h"

namespace vrx::attendance {

// Attendance exists for Galaxy (1), PC 4020 V3.0 (4), PC 4020 V3.3 (5) and PC 6010 (9).
bool attendancePanel(int panelType);
// Reader numbers a panel type prints: Galaxy line 1–4 and address 0–7 (10–47), PC module 1–16 and
// door 1–2 (11–162); none for other types.
bool validReaderNumber(int panelType, int number);

// "%-6ld %s    %-15s %-20s %s": code, kind ("OP"/"ON" person present or not, "DP"/"DO" arrival
// or departure event code), first name, surname, card.
std::string codeLine(const TABKODY::Record& r);
// "%02d     %s        %s": number, "ANO" or "NE ", description.
std::string readerLine(const TABCTECKY::Record& r);

// The list of "Kódy" over its own open table, in one of four orders (0 code, 1 first name,
// 2 surname, 3 card).
class CodeList {
  public:
    bool open();
    bool selectOrder(int order);
    int order() const { return order_; }
    std::vector<std::string> lines();
    long count();
    // Deletes the row at the 1-based position after writing "Smazání kódu ..."; false when the row
    // cannot be reached or deleted.
    bool remove(long position);
    // Writes every card user, in the list's order, as "%s;%s;%s\r\n" (unique number, first name,
    // surname) to "OSOBY.TXT" in the export directory; the messages are shown here.
    bool exportPersons(const std::string& directory);
    TABKODY& table() { return table_; }

  private:
    TABKODY table_;
    int order_ = 0;
};

// What "Definice kódu" holds in its fields.
struct CodeInput {
    int code = 0;
    bool person = true;
    std::string firstName, surname, card, personNumber;
    std::string description, eventNumber;
    bool arrival = false;
};

class CodeEditor {
  public:
    // mode 1 new, 3 edit (the 1-based position in the list's order `order`).
    bool open(int mode, long position, int order, int codeMaximum);
    // The own code first in edit mode, then every code 1 … maximum that no row uses.
    std::vector<int> freeCodes();
    // The row being edited as the fields show it.
    const CodeInput& loaded() const { return loaded_; }
    // Checks and writes; empty on success, else the message (Windows-1250) that was refused with.
    // The audit entry follows a successful write.
    std::string save(const CodeInput& in);

  private:
    TABKODY table_;
    int mode_ = 1;
    long position_ = 0;
    int order_ = 0;
    int maximum_ = 0;
    CodeInput loaded_;
    std::string rememberedCard_, rememberedNumber_;
};

class ReaderList {
  public:
    bool open();
    std::vector<std::string> lines();
    long count();
    // Deletes the reader at the 1-based position, then writes "Smazání čtečky %d".
    bool remove(long position);

  private:
    TABCTECKY table_;
};

struct ReaderInput {
    std::string number;  // as typed, up to 4 digits
    std::string description;
    bool attendance = true;
    int purpose = 0;  // 0 none, 1 arrival, 2 departure
};

class ReaderEditor {
  public:
    // position 0: a new reader; otherwise the 1-based position in number order.
    bool open(long position, int panelType);
    const ReaderInput& loaded() const { return loaded_; }
    // Empty on success, else the message the write was refused with.
    std::string save(const ReaderInput& in);

  private:
    TABCTECKY table_;
    long position_ = 0;
    int panelType_ = 0;
    ReaderInput loaded_;
};

}  // namespace vrx::attendance
