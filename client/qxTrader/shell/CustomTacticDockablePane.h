#pragma once
// The pane "用户策略": owns the user-strategy host and shows the strategy's own window. The
// frame makes it at the trade login when the strategy starts, and releases it at the close;
// the quote board's row menu goes to it (the hint of the clicked instrument, then the
// strategy's items).
//
// Threads: UI thread only.

#include <QWidget>
#include <memory>
#include <string>

class QMenu;
class CCustomTacticApi;
struct CTqxDepthMarketDataField;

// The pane's id (its dock "pane101" in the saved layout).
constexpr int PANE_USER_STRATEGY = 101;

// The library the terminal loads: beside the executable unless a test set another.
const std::string& TacticLibraryPath();
void SetTacticLibraryPath(std::string path);

class CCustomTacticDockablePane : public QWidget {
  public:
    explicit CCustomTacticDockablePane(QWidget* parent = nullptr);
    // ReleaseTacticApi.
    ~CCustomTacticDockablePane() override;

    // Replaces the host held (releasing it) by a new one on `libraryPath`; its Init result.
    int CreateTacticApi(const std::string& libraryPath);
    // The strategy's window inside the pane: 0, or -1 after the box "创建用户策略显示界面失败"
    // (no host, or the strategy has none).
    int CreateTacticWindow();
    // The strategy's window goes, then the host is released and deleted. A second call does
    // nothing.
    void ReleaseTacticApi();

    // The quote board's row menu: the hint of the clicked row's instrument (when there is a
    // quote) to the strategy's window, then the strategy's items, routed to OnMenuCommand.
    void ExtendQuoteMenu(QMenu& menu, int side, const CTqxDepthMarketDataField* quote);
    // The hint of that instrument, with the host's record (made from the snapshot if unseen).
    void SelectInstrument(const CTqxDepthMarketDataField& quote);

    CCustomTacticApi* Api() const { return m_pApi.get(); }
    QWidget* TacticWindow() const { return m_pTacticWindow; }

  private:
    struct TDeleteApi {
        void operator()(CCustomTacticApi* api) const;
    };
    std::unique_ptr<CCustomTacticApi, TDeleteApi> m_pApi;
    QWidget* m_pTacticWindow = nullptr;
};
