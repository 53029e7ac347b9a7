#pragma once
// The options dialog: a tree of six settings pages beside the page chosen in it. "应用" and
// "确定" apply the page that is shown; the sound page applies each change at once. UI thread.

#include <QDialog>
#include <QMap>

#include "settingsdlg/PropertyPage.h"

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The main frame's menu command that opens it.
inline constexpr int ID_OPTIONS = 32780;

class COptionDlg : public QDialog {
    Q_OBJECT

  public:
    // The pages' numbers, in tree order.
    enum TPage { PAGE_PROMPT = 0, PAGE_DEFAULT_VOLUME, PAGE_ORDER_PANE, PAGE_POSITION, PAGE_SOUND, PAGE_MARKET, PAGE_COUNT };

    explicit COptionDlg(TOptionWindows windows, QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_pTree; }
    CPropertyPage* Page(int page) const { return m_Pages[page]; }
    int CurrentPage() const;
    void ShowPage(int page);

  private:
    void OnApply();
    void OnOK();

    TOptionWindows m_Windows;  // the pages keep a reference
    QTreeWidget* m_pTree = nullptr;
    QStackedWidget* m_pSheet = nullptr;
    CPropertyPage* m_Pages[PAGE_COUNT]{};
    QMap<QTreeWidgetItem*, int> m_TreePages;
};
