#pragma once
// The order entry pane: the form from which the trader enters orders by hand. It holds the
// account, instrument, side, open / close choice, hedge choice, order type and attribute,
// price and volume of the next order, checks them, asks for confirmation and hands the input
// order to the store. It is also a quote consumer that shows its instrument's last price.
//
// Threads: every member runs on the UI thread except OnMarketData, which runs on the pane's
// subscriber thread and only hands the quote over (under m_QuoteLock) to the UI thread.
// The pane is a plain widget: a dock pane, a test or any window can host it.

#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>

#include "core/ConditionOrder.h"
#include "core/ExchangeRules.h"
#include "core/MarketDataSpiHandler.h"
#include "core/TqxFields.h"

class CMultyLevelView;

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class CPriceEdit;
class CUpDownCtrl;
class CVolumeEdit;

// What the pane hands to windows and engines built elsewhere; each may stay empty, and the
// step it stands for is then skipped.
struct TOrderPaneHooks {
    // An order sent while the error prompt is on: register it for an insert-error pop-up.
    std::function<void(const char* orderRef, const char* userID)> addOrderErrorPrompt;
    // The keyboard-order engine's order by key; its result. Empty: -1.
    std::function<int(char key, const CTqxDepthMarketDataField* snapshot, const char* accountID,
                      char hedgeFlag, int volume)>
        hotKeyOrder;
    // "预埋/条件" with a checked record: the condition-order set-up, modal.
    std::function<void(TConditionOrder& order, double priceTick, const char* priceFormat)>
        conditionOrder;
    // An account was chosen: its trading-code record for the pane's exchange.
    std::function<void(const CTqxTradingCodeField* code)> selectTradingCode;
};

class COrderPaneDialog : public QWidget, public CMarketDataSpiHandler {
    Q_OBJECT

  public:
    // Price modes.
    enum : int { PRICE_FOLLOW = 0, PRICE_SPECIFIED = 1 };

    explicit COrderPaneDialog(QWidget* parent = nullptr);
    // Stops the subscriber thread before the controls go.
    ~COrderPaneDialog() override;

    // Once, with the store in place: fonts, accounts, quote subscriber, options, order types,
    // colours, the user's default volumes and the order pane's keys.
    void OnInitialUpdate();

    TOrderPaneHooks& Hooks() { return m_Hooks; }

    // "下单" and the keyboard action NewOrder: checks, confirms and sends the order.
    void NewOrder();
    // A board click or a ladder click: side 1 buy, 0 sell, any other value only the
    // instrument. 0, or -2 for a null instrument.
    int SetInstrument(int side, const CTqxInstrumentField* instrument);
    // Every account of the store's trading codes; -1 without the account combo, else 0.
    int FillAccounts();
    // The depth ladder's row click: rows 0-4 are the asks (a buy), 5-9 the bids (a sell); a
    // negative price is an empty row.
    void OnLadderRowClicked(int row, double price);
    // Fills the pane to close the position. 0, or -2 when the instrument is unknown.
    int LoadPosition(const CTqxInvestorPositionField* position);
    // A board key with the selected row's quote, forwarded to the keyboard-order engine; its
    // result, or -1.
    int HotKeyOrder(char key, const CTqxDepthMarketDataField* snapshot);
    // The depth ladder of the pane's instrument; the options pages repaint it.
    CMultyLevelView* Ladder() const { return m_pLadder; }

    // Subscriber thread.
    void OnMarketData(CTqxDepthMarketDataField* snapshot) override;

    // The keyboard actions and the arrow keys of the edits: one lot, one tick.
    void AddVolume();
    void SubVolume();
    void AddPrice();
    void SubPrice();

    // The options page's "orderType": hide (1) or show (0) the order type rows; the new flag.
    char ApplyOrderTypeOption(char hide);
    // The layout of CME and LME instruments: no offset and no arbitrage choice.
    void SetExternalMarketLayout(unsigned char on);

    // From the edits.
    bool OnEditWheel(CVolumeEdit* edit, int delta);  // false: default handling
    void OnEditArrow(CVolumeEdit* edit, bool up);
    void OnPriceTyped();

    // State, for the host and its tests.
    const char* CurrentInstrument() const { return m_szInstrument; }
    char ExchangeCode() const { return m_cExchange; }
    double PriceTick() const { return m_dPriceTick; }
    const char* PriceFormat() const { return m_pPriceFormat; }
    int PriceMode() const { return m_nPriceMode; }
    bool VolumeLocked() const { return m_bVolumeLocked; }
    bool OrderTypeHidden() const { return m_bOrderTypeHidden; }
    bool ExternalMarket() const { return m_bExternalMarket; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    // The instrument edit's text changed (also when set by the pane).
    void OnInstrumentChanged();
    void OnInstrumentFocusOut();
    void OnSideClicked();
    void OnAccountSelected();
    void OnConditionOrder();
    void OnOrderTypeSelected(int index);
    void OnOrderTypeEdited(const QString& text);
    void OnOrderAttrEdited(const QString& text);
    void OnVolumeSpin(int delta);
    void OnPriceSpin(int delta);
    void TogglePriceMode();
    void ToggleVolumeLock();
    void SetPriceMode(int mode);
    // Order types of an exchange; nothing when its row is current.
    void FillOrderTypes(char exchange);
    void FillOrderAttrs(int typeIndex);
    // The quote of the current instrument: last price, its colour, and in follow mode the price.
    void ApplyQuote();
    void ShowLastPrice(const CTqxDepthMarketDataField& quote);
    // The last price and the ladder's levels.
    void ShowQuote(const CTqxDepthMarketDataField& quote);
    void ClearLadder();
    void SetBestPrice(const CTqxDepthMarketDataField& quote);
    void SetCurrentInstrument(const char* displayID);
    void TakeInstrument(const CTqxInstrumentField& instrument);
    void FillAccountsOf(char exchange);
    void SelectAccount(const QString& account);
    QString FormatPrice(double price) const;
    int Volume() const;
    void SetVolume(int volume);
    void SetPrice(double price);
    char HedgeFlag() const;
    // The position a side closes: copied under the position lock; false when there is none.
    bool FindClosedPosition(char direction, char hedgeFlag, CTqxInvestorPositionField& out) const;
    void SetOffsetChecks(bool open, bool closeToday, bool close);
    void MoveControls(std::initializer_list<QWidget*> controls, int dy);
    void ShowBox(const QString& text);

    TOrderPaneHooks m_Hooks;

    // Controls.
    QComboBox* m_pAccount = nullptr;
    QLineEdit* m_pInstrument = nullptr;
    QRadioButton* m_pBuy = nullptr;
    QRadioButton* m_pSell = nullptr;
    QLabel* m_pOffsetLabel = nullptr;
    QRadioButton* m_pOpen = nullptr;
    QRadioButton* m_pCloseToday = nullptr;
    QRadioButton* m_pClose = nullptr;
    QCheckBox* m_pArbitrage = nullptr;
    QCheckBox* m_pHedge = nullptr;
    QLabel* m_pVolumeLabel = nullptr;
    CVolumeEdit* m_pVolume = nullptr;
    CUpDownCtrl* m_pVolumeSpin = nullptr;
    QToolButton* m_pVolumeLock = nullptr;
    QLabel* m_pOrderTypeLabel = nullptr;
    QLabel* m_pOrderAttrLabel = nullptr;
    QComboBox* m_pOrderType = nullptr;
    QComboBox* m_pOrderAttr = nullptr;
    QPushButton* m_pPriceMode = nullptr;
    CPriceEdit* m_pPrice = nullptr;
    CUpDownCtrl* m_pPriceSpin = nullptr;
    QLabel* m_pLastPrice = nullptr;
    QGroupBox* m_pLadderArea = nullptr;
    CMultyLevelView* m_pLadder = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pCondition = nullptr;

    // State (UI thread).
    char m_szInstrument[kDisplayIDLength + 1]{};  // GBK display id, empty = none
    char m_cExchange = 0;
    double m_dPriceTick = 1.0;
    const char* m_pPriceFormat = "%.2lf";
    int m_nPriceMode = PRICE_SPECIFIED;
    bool m_bVolumeLocked = false;
    bool m_bOrderTypeHidden = false;
    bool m_bExternalMarket = false;
    int m_nOrderTypeRow = 255;
    int m_nOrderTypeIndex = 0;
    int m_nOrderAttrIndex = 0;
    unsigned m_nUpColor = 0;
    unsigned m_nDownColor = 0;

    // Hand-over of quotes from the subscriber thread.
    mutable std::mutex m_QuoteLock;  // guards m_szQuoteInstrument and m_Quote
    char m_szQuoteInstrument[kDisplayIDLength + 1]{};
    CTqxDepthMarketDataField m_Quote{};
    std::atomic<bool> m_bQuotePending{false};
};
