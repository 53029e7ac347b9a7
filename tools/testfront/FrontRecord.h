#pragma once
// What a soak compares: the front's events, every order it received and every
// flow a client resumed, appended across restarts, and the trades, positions
// and funds of its book written whole at a stop and at the day's end.
// Tab-separated, a header line each (see README.md, "The record").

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
    // A client's Ready: the flow it resumes, the number it asked from and the flow's last
    // number then, so a soak sees a resume that skips or asks again what was sent.
    void Resume(const std::string& trader, const std::string& client, unsigned short series,
                int asked, int last);
    // trades.tsv, positions.tsv and funds.tsv, each replaced whole.
    void WriteBook(const CBook& book, const CMatchBook& matches);

    // CLOCK_REALTIME milliseconds since the epoch.
    static int64_t RealtimeMs();

  private:
    std::string m_Dir;
    FILE* m_pEvents = nullptr;
    FILE* m_pOrders = nullptr;
    FILE* m_pResumes = nullptr;
};
