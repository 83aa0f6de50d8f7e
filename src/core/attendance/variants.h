#pragma once
// The exporters of the panel families: how each recognises a granted access in a stored log line,
// finds the user and the reader, decides arrival or departure and updates presence.
#include <array>
#include <string>

#include "attendance/exporter.h"

namespace vrx::attendance {

// Column rules of the PC 4020 and PC 6010 print-outs (0-based positions in the stored line).
struct PcColumns {
    const char* doorMarker;
    bool doorExact;  // exactly at doorColumn, else anywhere from it
    size_t doorColumn;
    size_t accessColumn;  // "PRISTUP POVOLEN" from here
    size_t userColumn;
    size_t readerHundreds, readerTens, readerUnits;
    size_t wordColumn;  // "PRICHOD" / "ODCHOD"
};

class PC_EXPORTER : public EXPORTER {
  public:
    PC_EXPORTER(ExportSettings s, const PcColumns& columns) : EXPORTER(std::move(s)), columns_(columns) {}
    void process(long day, const std::string& line) override;

  private:
    PcColumns columns_;
    // The last record written: the same access printed twice gives one record.
    struct {
        long day = 0;
        std::string time;
        std::string uniqueNumber;
        int reader = 0;
        int word = 0;
    } last_;
};

class PC4020V30_EXPORTER : public PC_EXPORTER {
  public:
    explicit PC4020V30_EXPORTER(ExportSettings s);
};
class PC4020V33_EXPORTER : public PC_EXPORTER {
  public:
    explicit PC4020V33_EXPORTER(ExportSettings s);
};
class PC_6010_EXPORTER : public PC_EXPORTER {
  public:
    explicit PC_6010_EXPORTER(ExportSettings s);
};

// Galaxy reader index from the two characters after "M": 0–31, or −1.
int galaxyReaderIndex(char c1, char c2);
int galaxyReaderNumber(int index);

class GALAXY_TWO_READERS_GT125_EXPORTER : public EXPORTER {
  public:
    using EXPORTER::EXPORTER;
    void process(long day, const std::string& line) override;
};

class GALAXY_TWO_READERS_LT125_EXPORTER : public EXPORTER {
  public:
    using EXPORTER::EXPORTER;
    void process(long day, const std::string& line) override;

  private:
    int index_ = -1;
    std::string pendingTime_;
    bool pending_ = false;
};

// The pending state of one reader of a one-reader installation.
struct CTECKA {
    double day = 0;
    std::string time;
    int code = 0;
    std::string uniqueNumber, firstName, surname;
    int state = 0;
};

class GALAXY_ONE_READER_EXPORTER : public EXPORTER {
  public:
    using EXPORTER::EXPORTER;
    const CTECKA& reader(int index) const { return pending_[static_cast<size_t>(index)]; }

  protected:
    // The codes table's current row (a person) remembered in the reader.
    void storePerson(CTECKA& r);
    // The record of the pending person with the event code of the current row; then the presence
    // result on the person with the event code's description.
    void writeWithEventCode(const CTECKA& r, int readerNumber);

    std::array<CTECKA, 32> pending_{};
};

class GALAXY_ONE_READER_GT125_EXPORTER : public GALAXY_ONE_READER_EXPORTER {
  public:
    using GALAXY_ONE_READER_EXPORTER::GALAXY_ONE_READER_EXPORTER;
    void process(long day, const std::string& line) override;
};

class GALAXY_ONE_READER_LT125_EXPORTER : public GALAXY_ONE_READER_EXPORTER {
  public:
    using GALAXY_ONE_READER_EXPORTER::GALAXY_ONE_READER_EXPORTER;
    void process(long day, const std::string& line) override;

  private:
    int index_ = -1;
};

}  // namespace vrx::attendance
