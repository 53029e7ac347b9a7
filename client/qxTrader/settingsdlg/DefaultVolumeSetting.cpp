/*
 * Edits the default order volumes in g_DefaultVolumes, keyed by product and then instrument, and
 * g_nOtherDefaultVolume for the rest. The combo boxes narrow the choice from exchange to product
 * to instrument, using m_Exchanges, an index BuildIndex copies once from the shared instrument
 * store. OnAdd and OnDelete change the global table and the grid together, and OnApply writes the
 * grid's rows over the table again before saving. The entry under ALL_INSTRUMENTS_ID covers a
 * whole product, and its volume is mirrored in the product's own volume field.
 */
#include "settingsdlg/DefaultVolumeSetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "core/SystemData.h"
#include "settings/DefaultVolume.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"

namespace {

// The one spelling used in the combo box and the grid; converted back to GBK it must equal
// ALL_INSTRUMENTS_ID, which the handlers compare with.
QString AllInstruments() { return FromGbk(ALL_INSTRUMENTS_ID); }

// A volume edit's number; 0 for text that is no number.
int VolumeOf(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

}  // namespace

// The page keeps a reference to `windows`, not a copy, so that object must outlive the page.
CDefaultVolumeSetting::CDefaultVolumeSetting(const TOptionWindows& windows, QWidget* parent)
    : CPropertyPage(parent), m_Windows(windows) {
    m_pExchange = new QComboBox(this);
    m_pExchange->setObjectName(QStringLiteral("exchange"));
    m_pProduct = new QComboBox(this);
    m_pProduct->setObjectName(QStringLiteral("product"));
    m_pInstrument = new QComboBox(this);
    m_pInstrument->setObjectName(QStringLiteral("instrument"));
    for (QComboBox* combo : {m_pExchange, m_pProduct, m_pInstrument}) combo->setMinimumWidth(100);
    m_pVolume = new QLineEdit(QString::number(g_nOtherDefaultVolume), this);
    m_pVolume->setObjectName(QStringLiteral("volume"));
    m_pOtherVolume = new QLineEdit(QString::number(g_nOtherDefaultVolume), this);
    m_pOtherVolume->setObjectName(QStringLiteral("otherVolume"));
    for (QLineEdit* edit : {m_pVolume, m_pOtherVolume}) {
        // The validator only limits what can be typed. It lets 0 and negative numbers through, so
        // OnAdd and OnApply test for a positive volume themselves.
        edit->setValidator(new QIntValidator(-999999, 999999, edit));
        edit->setFixedWidth(70);
    }
    auto* add = new QPushButton(QStringLiteral("增加"), this);
    add->setObjectName(QStringLiteral("add"));
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("delete"));
    connect(add, &QPushButton::clicked, this, &CDefaultVolumeSetting::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CDefaultVolumeSetting::OnDelete);
    // This signal comes from a user's choice and not from setCurrentIndex, so code that selects an
    // entry must call the handler itself, as the end of the constructor does.
    connect(m_pExchange, &QComboBox::activated, this, &CDefaultVolumeSetting::OnExchangeChosen);
    connect(m_pProduct, &QComboBox::activated, this, &CDefaultVolumeSetting::OnProductChosen);

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setObjectName(QStringLiteral("volumeGrid"));
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pGrid->SetEditable(false);
    m_pGrid->SetColumnCount(3);
    m_pGrid->SetFixedRowCount(1);
    // Only the heading for now; AppendRow adds a row for each entry.
    m_pGrid->SetRowCount(1);
    m_pGrid->SetColumnTitle(0, "\xC6\xB7\xD6\xD6");  // 品种
    m_pGrid->SetColumnTitle(1, "\xBA\xCF\xD4\xBC");  // 合约
    m_pGrid->SetColumnTitle(2, "\xCA\xD6\xCA\xFD");  // 手数
    m_pGrid->SetColumnWidth(0, 150);
    m_pGrid->SetColumnWidth(1, 200);
    m_pGrid->SetColumnWidth(2, 100);
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->setMinimumSize(450 + m_pGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * m_pGrid->frameWidth() + 2, 200);
    // A product's own volume needs no row, since it repeats that of its all-instruments entry.
    for (const auto& [productId, product] : g_DefaultVolumes)
        for (const auto& [instrumentId, instrument] : product.instruments)
            AppendRow(FromGbk(productId), FromGbk(instrumentId), instrument.volume);
    m_pGrid->FlushNow();

    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(QStringLiteral("交易所："), this), 0, 0);
    choice->addWidget(m_pExchange, 0, 1);
    choice->addWidget(new QLabel(QStringLiteral("品种："), this), 0, 2);
    choice->addWidget(m_pProduct, 0, 3);
    choice->addWidget(new QLabel(QStringLiteral("合约："), this), 1, 0);
    choice->addWidget(m_pInstrument, 1, 1);
    choice->addWidget(new QLabel(QStringLiteral("手数："), this), 1, 2);
    choice->addWidget(m_pVolume, 1, 3);
    choice->addWidget(add, 0, 4);
    choice->addWidget(remove, 1, 4);
    auto* other = new QHBoxLayout;
    other->addWidget(new QLabel(QStringLiteral("其它合约手数："), this));
    other->addWidget(m_pOtherVolume);
    other->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(m_pGrid, 1);
    layout->addLayout(other);

    BuildIndex();
    // Added in the order of m_Exchanges, because the handlers use the combo position as an index
    // into it. Sorting the box alone would pick the wrong products.
    for (const TExchange& exchange : m_Exchanges) m_pExchange->addItem(exchange.name);
    if (!m_Exchanges.empty()) {
        m_pExchange->setCurrentIndex(0);
        OnExchangeChosen(0);
    }
}

// Groups the instruments by exchange and product, in the order they are first met. It appends to
// m_Exchanges without clearing it, so it is meant to run once. With no store the boxes stay empty,
// but the grid and the other volume still work.
void CDefaultVolumeSetting::BuildIndex() {
    CSystemData* store = m_Windows.store;
    if (store == nullptr) return;
    {
        // Held while the instrument list is walked; the texts are copied into QStrings, so the
        // index needs no lock afterwards.
        std::shared_lock<std::shared_mutex> lock(store->m_RefLock);
        for (const auto& instrument : store->m_Instruments) {
            const char code = instrument->ExchangeID[0];
            auto exchange = std::find_if(m_Exchanges.begin(), m_Exchanges.end(),
                                         [code](const TExchange& e) { return e.code == code; });
            // The insert returns an iterator to the new element, which stays usable although the
            // vector may have moved its storage. The product search below does the same.
            if (exchange == m_Exchanges.end()) exchange = m_Exchanges.insert(m_Exchanges.end(), TExchange{code, {}, {}});
            const QString productId = FromGbk(instrument->ProductID);
            auto product = std::find_if(exchange->products.begin(), exchange->products.end(),
                                        [&](const TProduct& p) { return p.id == productId; });
            if (product == exchange->products.end())
                product = exchange->products.insert(exchange->products.end(), TProduct{productId, {}});
            // The display id is preferred where there is one, and the chosen text becomes the key
            // in the volume table.
            const char* id = instrument->DisplayID ? instrument->DisplayID : instrument->InstrumentID;
            product->instruments.push_back(FromGbk(id));
        }
    }
    // The names after the reference lock is let go: the lookup takes it again.
    for (TExchange& exchange : m_Exchanges) {
        // The index keeps a single character, while the name lookup takes a string.
        const char code[2] = {exchange.code, '\0'};
        exchange.name = FromGbk(store->GetExchangeName(code));
    }
}

void CDefaultVolumeSetting::OnExchangeChosen(int index) {
    // Both dependent boxes are emptied before the index is tested, so neither keeps entries of
    // another exchange.
    m_pProduct->clear();
    m_pInstrument->clear();
    if (index < 0 || index >= static_cast<int>(m_Exchanges.size())) return;
    for (const TProduct& product : m_Exchanges[static_cast<size_t>(index)].products) m_pProduct->addItem(product.id);
    if (m_pProduct->count() > 0) {
        m_pProduct->setCurrentIndex(0);
        OnProductChosen(0);
    }
}

void CDefaultVolumeSetting::OnProductChosen(int index) {
    m_pInstrument->clear();
    // Read from the box, not passed in, so the exchange must be selected before this is called, as
    // the constructor does.
    const int exchange = m_pExchange->currentIndex();
    if (exchange < 0 || exchange >= static_cast<int>(m_Exchanges.size())) return;
    const auto& products = m_Exchanges[static_cast<size_t>(exchange)].products;
    if (index < 0 || index >= static_cast<int>(products.size())) return;
    // This entry shifts the instruments by one: position 1 is instruments[0]. OnAdd therefore
    // works with the text, not the position.
    m_pInstrument->addItem(AllInstruments());
    for (const QString& id : products[static_cast<size_t>(index)].instruments) m_pInstrument->addItem(id);
    m_pInstrument->setCurrentIndex(0);
}

// Changes only the grid and does not flush it, so the constructor can add many rows and flush
// once.
void CDefaultVolumeSetting::AppendRow(const QString& product, const QString& instrument, int volume) {
    const int row = m_pGrid->InsertRow(product);
    m_pGrid->SetItemText(row, 1, instrument);
    m_pGrid->SetItemText(row, 2, QString::number(volume));
    for (int column = 0; column < 3; ++column) {
        m_pGrid->SetItemReadOnly(row, column, true);
        m_pGrid->SetItemFormat(row, column, Qt::AlignCenter);
    }
}

// Adds one entry to the table and the grid at once; the file waits for OnApply.
void CDefaultVolumeSetting::OnAdd() {
    const int volume = VolumeOf(m_pVolume);
    // Catches text that is no number as well, since VolumeOf returns 0 for it.
    if (volume <= 0) {
        ShowMessageBox(this, QStringLiteral("手数必须为正整数！"));
        return;
    }
    if (m_pProduct->currentIndex() < 0 || m_pInstrument->currentIndex() < 0) return;
    const std::string productId = ToGbk(m_pProduct->currentText());
    const std::string instrumentId = ToGbk(m_pInstrument->currentText());
    // Creates the product if it is new. A refused duplicate leaves no empty product behind,
    // because its product already existed.
    TProductVolume& product = g_DefaultVolumes[productId];
    product.ProductID = productId;
    if (product.instruments.count(instrumentId) != 0) {
        ShowMessageBox(this, QStringLiteral("所选合约已设置，请删除后再添加！"));
        return;
    }
    product.instruments[instrumentId] = TInstrumentVolume{instrumentId, volume};
    // With an all-instruments entry of 5, the product's volume is 5; adding a single instrument
    // with 2 leaves it at 5.
    if (instrumentId == ALL_INSTRUMENTS_ID) product.volume = volume;
    AppendRow(m_pProduct->currentText(), m_pInstrument->currentText(), volume);
    m_pGrid->FlushNow();
}

void CDefaultVolumeSetting::OnDelete() {
    const QModelIndex current = m_pGrid->currentIndex();
    if (!current.isValid()) return;
    // The current index counts from the first row below the heading, the grid's own calls from the
    // heading.
    const int row = current.row() + m_pGrid->GetFixedRowCount();
    if (row < m_pGrid->GetFixedRowCount() || row >= m_pGrid->GetRowCount()) return;
    if (ShowMessageBox(this, QStringLiteral("确定删除所选行？"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const std::string productId = ToGbk(m_pGrid->GetItemText(row, 0));
    const std::string instrumentId = ToGbk(m_pGrid->GetItemText(row, 1));
    const auto product = g_DefaultVolumes.find(productId);
    if (product != g_DefaultVolumes.end()) {
        product->second.instruments.erase(instrumentId);
        // A product goes with its last entry. If others remain and the all-instruments entry was
        // deleted, the mirrored volume is reset so that it does not outlive that entry.
        if (product->second.instruments.empty())
            g_DefaultVolumes.erase(product);
        else if (instrumentId == ALL_INSTRUMENTS_ID)
            product->second.volume = 0;
    }
    // The row must go along with the table entry: OnApply writes back each row it finds and would
    // bring the entry back.
    m_pGrid->DeleteRow(row);
    m_pGrid->FlushNow();
}

// The other volume is tested before anything is changed, so a refused number leaves both globals
// as they were.
bool CDefaultVolumeSetting::OnApply() {
    const int other = VolumeOf(m_pOtherVolume);
    if (other <= 0) {
        ShowMessageBox(this, QStringLiteral("其它合约手数必须为正整数！"));
        return false;
    }
    g_nOtherDefaultVolume = other;
    // Writes or overwrites an entry for each row, but removes none; removal is left to OnDelete.
    // With one fixed row and four rows in all, it visits 3, 2, 1.
    for (int row = m_pGrid->GetRowCount() - 1; row >= m_pGrid->GetFixedRowCount(); --row) {
        const std::string productId = ToGbk(m_pGrid->GetItemText(row, 0));
        const std::string instrumentId = ToGbk(m_pGrid->GetItemText(row, 1));
        const int volume = m_pGrid->GetItemText(row, 2).toInt();
        TProductVolume& product = g_DefaultVolumes[productId];
        product.ProductID = productId;
        product.instruments[instrumentId] = TInstrumentVolume{instrumentId, volume};
        if (instrumentId == ALL_INSTRUMENTS_ID) product.volume = volume;
    }
    if (SaveDefaultOrderVolume(m_Windows.userId) == -1) {
        ShowMessageBox(this, QStringLiteral("默认下单量保存失败，文件未改动！"));
        // The values set above stay in force in memory even though the save failed.
        return false;
    }
    return true;
}
