#pragma once
// The hint a strategy's window receives when the trader right-clicks a row of the quote
// board: sent (not posted) on the UI thread to the widget its factory made, before the
// strategy's OnQuoteMenu.

#include <QEvent>

#include "records/KTAPIStruct.h"

constexpr int UPDATE_HINT_SELECT_QUOT = 21;

class CUpdateInfo : public QEvent {
  public:
    static QEvent::Type EventType() { return static_cast<QEvent::Type>(QEvent::User + UPDATE_HINT_SELECT_QUOT); }

    explicit CUpdateInfo(const CKTQuot* quote) : QEvent(EventType()), m_pQuote(quote) {}

    int Hint() const { return UPDATE_HINT_SELECT_QUOT; }
    int Reserved() const { return 0; }
    // The host's record of the clicked instrument (as from SubscribeQuot).
    const CKTQuot* Quote() const { return m_pQuote; }

  private:
    const CKTQuot* m_pQuote;
};
