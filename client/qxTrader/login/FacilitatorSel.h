#pragma once
// The broker and server choice: the brokers of the list on four market tabs, grouped in rows
// by their group mark, the servers of the chosen broker, and the server settings of a broker.
// After Accepted, Result() is the chosen broker and its SrvIndex the chosen server row.
//
// UI thread.

#include <QDialog>
#include <QModelIndex>
#include <cstdint>
#include <map>
#include <vector>

#include "core/BrokerFiles.h"

class CGridCtrl;
class QTabBar;

class CFacilitatorSel : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kTabs[] = {"模拟交易", "国内期货", "国内黄金", "外盘期货"};
    static constexpr QRgb kHighlight = qRgb(128, 128, 255);

    CFacilitatorSel(TBrokerList& brokers, TBrokerInfo* current, CBrokerFiles& files,
                    QWidget* parent = nullptr);

    TBrokerInfo* Result() const { return m_pResult; }
    // The tab a broker belongs to: its market's, or the first.
    static int TabOf(const TBrokerInfo& broker);

  public slots:
    void OnTabSelChange();
    void OnBrokerGridClick(const QModelIndex& index);
    void OnServerGridClick(const QModelIndex& index);
    void OnSetServers();     // the button "设置": the chosen broker's servers
    void accept() override;  // "确定"

  private:
    void FillServerGrid();
    void SetHighlight(int row, int column);
    void ClearHighlight();
    void RunServerSet(TBrokerInfo& broker, int serverIndex);
    void OnBrokerGridMenu(const QPoint& pos);
    void OnServerGridMenu(const QPoint& pos);
    TBrokerInfo* BrokerNamed(const QString& name);

    TBrokerList& m_Brokers;
    CBrokerFiles& m_Files;
    TBrokerInfo* m_pResult;
    int m_nServerIndex;
    int m_nHighlightRow = -1;
    int m_nHighlightColumn = -1;
    // Tab -> group mark (in signed order) -> brokers in list order; made once.
    std::map<std::uint8_t, std::map<signed char, std::vector<TBrokerInfo*>>> m_Groups;

    QTabBar* m_pTabs;
    CGridCtrl* m_pBrokerGrid;
    CGridCtrl* m_pServerGrid;
};
