#pragma once
// The front's book: trading day, traders, and the reference data the
// start-up queries answer with. Loaded from a text file (see README.md).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/FieldDesc.h"
#include "records/KTAPIStruct.h"

struct TBookTrader {
    std::string m_TraderNo;
    std::string m_Pwd;
    std::string m_MemberID;
    int m_nRefuseCode = 0;     // not 0: every login of this trader is refused
    std::string m_RefuseText;  // GBK
};

struct TBookContract {
    CKTFtrContract m_Record;
    double m_dPrice = 0;  // the front's current price; 0 means none yet
    // Commission on price x volume x unit; the margin rate is the record's MarginRate.
    double m_dCommissionRate = 0;
};

class CBook {
  public:
    // Reads a book; false with `error` set ("line N: ...") on the first bad line.
    bool LoadFile(const std::string& path, std::string& error);
    bool LoadText(std::string_view text, std::string& error);

    // Sets a record member by its catalogue name from a UTF-8 text: texts are
    // stored as GBK within their width, numbers must parse whole.
    static bool SetMember(const TFieldDesc* desc, void* record, std::string_view name,
                          std::string_view value, std::string& error);

    std::string m_TradingDay = "20260101";
    std::optional<std::string> m_Clock;  // fixed "HH:MM:SS" for every time stamp
    std::vector<TBookTrader> m_Traders;
    std::vector<TBookContract> m_Contracts;
    std::vector<CKTCltAccountID> m_TradingCodes;
    std::vector<CKTClient> m_Clients;
    std::vector<CKTCltPosi> m_Positions;
    std::vector<CKTAccountCap> m_Funds;
    std::vector<CKTMktStatus> m_MktStatus;
    // The answers of the combination queries (8097, 8049), in book order.
    std::vector<CKTCombPositionLegDetail> m_CombPositions;
    std::vector<CKTQryRspSpdApply> m_SpdApplies;
    // A plain close on a close-today exchange ('3', 'C'): false takes yesterday's volume only,
    // as the exchange does; true takes yesterday's free volume first and the rest of today's,
    // as a broker front that splits the close does.
    bool m_bSplitPlainClose = false;
    // An order sent without its exchange: true answers it (and its trades) with the
    // contract's exchange, as a broker front does; false (the book's "echoexchange") echoes
    // it as sent.
    bool m_bAnswerExchange = true;

    TBookTrader* FindTrader(std::string_view traderNo);
    TBookContract* FindContract(std::string_view contractId);

    // The time stamps of the front: the fixed clock when the book has one, else now.
    std::string TimeText() const;       // "HH:MM:SS"
    std::string TimeStampText() const;  // "YYYY-MM-DD HH:MM:SS"

  private:
    bool ParseLine(std::string_view line, std::string& error);
};
