#pragma once
// What the trader does on the order lists: cancel one order, cancel every resting one, and
// change the price or the remaining volume of a resting order in the grid (a cancel, then a
// new order once the cancel has taken the order off the book). UI thread, except where said.

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "core/ConditionOrder.h"
#include "core/TqxFields.h"

class CSystemData;
class COrderRowTable;
class QWidget;

// The checked value of an in-grid change; `error` is empty when the text is good.
struct TModifyInput {
    QString error;
    double price = 0;
    int volume = 0;
};

// The limits a changed price must keep: the instrument's tick and, when known (above 0),
// the day's lower and upper limit prices.
struct TPriceLimits {
    double tick = 0.01;
    double lower = 0;
    double upper = 0;
};

// A new price: a number above 0, a whole number of ticks, within the limit prices.
TModifyInput CheckModifyPrice(const QString& text, const TPriceLimits& limits);
// A new remaining volume: a whole number of at most 10 digits, not negative, at most
// `maxVolume` (when above 0). 0 cancels the order without a new one.
TModifyInput CheckModifyVolume(const QString& text, int maxVolume);

// The volume of the order that replaces a changed one. `wanted` is the remaining volume the
// trader asked for, `remainingAtChange` what remained when the cancel was sent, `removed`
// what the cancel took off the book: lots that traded in between count against the wanted
// volume, so the replacement never trades more than the trader asked for.
int ReplacementVolume(int wanted, int remainingAtChange, int removed);

// A condition order's trigger in words: as the list shows it ("...时触发", with the compare
// instrument), as the delete prompt asks ("...时触发") or as the send prompt asks ("...时发出").
enum TConditionWords { CONDITION_WORDS_CELL, CONDITION_WORDS_DELETE, CONDITION_WORDS_SEND };
QString ConditionTriggerText(const TConditionOrder& c, const char* priceFormat, TConditionWords words);

class COrderListActions {
  public:
    COrderListActions(CSystemData* store, COrderRowTable& table);

    // The order of the row, when it rests; `parent` carries the prompts.
    void CancelRow(int nRowID, QWidget* parent);
    // Cancels every resting order whose cancel was not sent yet or failed; 0.
    int CancelAllOrder(QWidget* parent);

    // Whether the row's cell of column definition `definition` (7 price, 9 remaining volume)
    // may be changed; its price tick and format when so.
    bool CanModify(int nRowID, unsigned definition, double& tick, const char*& priceFormat);
    // The end of an in-grid change from `before` to `after`: checks the input, asks, and
    // sends the cancel; the replacement follows on OnOrderRowEvent.
    void Modify(int nRowID, unsigned definition, const QString& before, const QString& after,
                QWidget* parent);

    // What the order thread told of a row: 12 its cancel failed, 0 it left the book.
    void OnOrderRowEvent(int nRowID, int kind);

    bool HasPendingModification(int nRowID) const { return m_Pending.count(nRowID) != 0; }

    // Condition orders (copies of the store's records). Each asks first when the prompt
    // options say so; true when it was done.
    bool DeleteCondition(const TConditionOrder& c, QWidget* parent);
    // Only a waiting one; the store sends it and tells the frame.
    bool SendConditionNow(const TConditionOrder& c, QWidget* parent);
    // The sent ones of `orders`, after one question: the ids deleted.
    std::vector<std::uint32_t> DeleteSentConditions(const std::vector<TConditionOrder>& orders, QWidget* parent);
    // Whether the cell of definition `definition` (7 price, 8 volume) of the waiting order may
    // be changed; its price tick and format when so.
    bool CanModifyCondition(const TConditionOrder& c, unsigned definition, double& tick, const char*& priceFormat);
    // The end of an in-grid change: the store replaces the record by the changed copy.
    void ModifyCondition(const TConditionOrder& c, unsigned definition, const QString& before, const QString& after,
                         QWidget* parent);

    // Two-sided quotes (copies): one, or every live one after one question.
    void CancelQuote(const TRFQOrderRecord& q, QWidget* parent);
    void CancelAllQuotes(const std::vector<TRFQOrderRecord>& quotes, QWidget* parent);

  private:
    struct TPending {
        CTqxOrderField copy;    // the order with the trader's price and remaining volume
        int remainingAtChange;  // the order's remaining volume when its cancel was sent
    };
    // Sends the order's cancel, registering its error prompt; the send's result.
    int SendCancel(const CTqxOrderField& order);
    int SendQuoteCancel(const TRFQOrderRecord& q);
    const char* PriceFormat(const char* instrumentID) const;
    void DropPending(int nRowID);

    CSystemData* m_pStore;
    COrderRowTable& m_Table;
    std::map<int, bool> m_CancelAll;  // nRowID to "to send"
    std::map<int, TPending> m_Pending;
};
