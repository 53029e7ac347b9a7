#pragma once
// What a soak compares: the front's events and every order it received,
// appended across restarts, and the trades, positions and funds of its book
// written whole at a stop and at the day's end. Tab-separated, a header line
// each (see README.md, "The record").

#include <cstdint>
#include <cstdio>
#include <string>

#include "Book.h"
#include "MatchBook.h"
#include "records/KTAPIStruct.h"

class CFrontRecord {
  public:
    CFrontRecord() = default;
    ~CFrontRecord();
    CFrontRecord(const CFrontRecord&) = delete;
    CFrontRecord& operator=(const CFrontRecord&) = delete;

    // Makes the folder when it is missing and opens the two appended files.
    bool Open(const std::string& dir, std::string& error);
    bool IsOpen() const noexcept { return m_pEvents != nullptr; }

    void Event(const char* kind, const std::string& detail = {});
    void Order(const std::string& trader, const CKTOrder& order, bool sessionOpen);
    // trades.tsv, positions.tsv and funds.tsv, each replaced whole.
    void WriteBook(const CBook& book, const CMatchBook& matches);

    // CLOCK_REALTIME milliseconds since the epoch.
    static int64_t RealtimeMs();

  private:
    std::string m_Dir;
    FILE* m_pEvents = nullptr;
    FILE* m_pOrders = nullptr;
};
