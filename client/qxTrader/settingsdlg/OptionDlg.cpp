/*
 * Builds the options dialog: six pages in a stack, a tree that selects them and three buttons. A
 * click on a tree leaf is looked up in m_TreePages and passed to ShowPage, which switches the
 * stack and moves the tree's selection to match. Apply and OK both act on the page the stack
 * shows, so edits waiting on another page are not written by either button.
 */
#include "settingsdlg/OptionDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "settingsdlg/DefaultVolumeSetting.h"
#include "settingsdlg/MarketPge.h"
#include "settingsdlg/OptionPage.h"
#include "settingsdlg/OrderPaneCfg.h"
#include "settingsdlg/PositionCfg.h"
#include "settingsdlg/SoundOptionPage.h"
#include "ui/UiThread.h"

COptionDlg::COptionDlg(TOptionWindows windows, QWidget* parent) : QDialog(parent), m_Windows(std::move(windows)) {
    AssertOnUiThread("COptionDlg");
    setWindowTitle(QStringLiteral("选项"));
    // The pages that take the windows get the member m_Windows, not the constructor's parameter:
    // they hold it by reference, and the parameter has been moved from and ends with this call.
    m_Pages[PAGE_PROMPT] = new COptionPage(this);
    m_Pages[PAGE_DEFAULT_VOLUME] = new CDefaultVolumeSetting(m_Windows, this);
    m_Pages[PAGE_ORDER_PANE] = new COrderPaneCfg(m_Windows, this);
    m_Pages[PAGE_POSITION] = new CPositionCfg(this);
    m_Pages[PAGE_SOUND] = new CSoundOptionPage(m_Windows, this);
    m_Pages[PAGE_MARKET] = new CMarketPge(m_Windows, this);

    const char* const labels[PAGE_COUNT] = {"提醒设置", "默认下单量设置", "下单板设置",
                                            "持仓面板设置", "声音设置", "行情显示设置"};
    m_pSheet = new QStackedWidget(this);
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("pageTree"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setFixedWidth(150);
    auto* root = new QTreeWidgetItem(m_pTree, QStringList(QStringLiteral("选项")));
    // Adding the pages in enum order makes each stack index equal its TPage number. CurrentPage
    // and the indexing of m_Pages depend on that.
    for (int page = 0; page < PAGE_COUNT; ++page) {
        m_pSheet->addWidget(m_Pages[page]);
        m_TreePages.insert(new QTreeWidgetItem(root, QStringList(QString::fromUtf8(labels[page]))), page);
    }
    m_pTree->expandAll();
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // The root item has children and is not in the map, so a click on it leaves the shown page
        // alone.
        if (item->childCount() == 0 && m_TreePages.contains(item)) ShowPage(m_TreePages.value(item));
    });

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* apply = new QPushButton(QStringLiteral("应用"), this);
    apply->setObjectName(QStringLiteral("apply"));
    connect(ok, &QPushButton::clicked, this, &COptionDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &COptionDlg::OnApply);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);

    auto* top = new QHBoxLayout;
    top->addWidget(m_pTree);
    top->addWidget(m_pSheet, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    ShowPage(PAGE_PROMPT);
}

int COptionDlg::CurrentPage() const { return m_pSheet->currentIndex(); }

void COptionDlg::ShowPage(int page) {
    // Numbers outside 0 to PAGE_COUNT - 1 are ignored, so -1 or PAGE_COUNT keeps the current page.
    if (page < 0 || page >= PAGE_COUNT) return;
    m_pSheet->setCurrentIndex(page);
    // Selecting the item in code does not emit itemClicked, so this cannot call back into
    // ShowPage.
    for (auto it = m_TreePages.constBegin(); it != m_TreePages.constEnd(); ++it)
        if (it.value() == page) m_pTree->setCurrentItem(it.key());
}

void COptionDlg::OnApply() { m_Pages[CurrentPage()]->OnApply(); }

void COptionDlg::OnOK() {
    if (m_Pages[CurrentPage()]->OnApply()) accept();
}
