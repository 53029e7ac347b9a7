/*
 * Shows an option chain as a T, with calls on the left, puts on the right and the strikes between
 * them, under a header for the underlying. A choice runs down from exchange to product to
 * underlying, and OnUnderlyingChanged then rebuilds the rows and tells the store which quotes the
 * board holds. Quotes enter through OnMarketData, which updates the header texts, the order books
 * and the cells they touch. The view mutex guards the state shared by the quote path and the UI
 * thread, and the grid's own lock is taken inside it. Header widgets are set on the UI thread
 * alone, from a copy of the texts. OnInitialUpdate must run before the board has columns or data.
 */
#include "boards/qxOptionMdView.h"

#include <glog/logging.h>
#include <tinyxml2.h>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boards/BoardGrid.h"
#include "boards/OptionPricing.h"
#include "boards/RatioStatic.h"
#include "core/CoreGlobals.h"
#include "core/DateNumber.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "core/XmlDocumentFile.h"
#include "settings/XmlStore.h"
#include "ui/FlowLayout.h"
#include "ui/GbkText.h"
#include "ui/UiThread.h"

// The board that SelectUnderlying acts on. OnInitialUpdate sets it, and the destructor clears it
// only if it still names the board being destroyed.
std::atomic<CqxOptionMdView*> g_pOptionBoardView{nullptr};

namespace {

constexpr int kGridId = 1202;

// Column kinds of the quote tab (the definitions of GRID_OPTION_T_QUOTE).
enum : unsigned {
    // The values index the column definitions and are stored as uIndex in the layout, so their
    // order must match the definition table. The strike has to stay last, because BuildColumns
    // takes the last definition as the strike, and the default layout runs from OPT_OPEN_INTEREST
    // to the end.
    OPT_UPDATE_TIME = 0,
    OPT_EXCHANGE,
    OPT_NAME,
    OPT_ID,
    OPT_PRE_OPEN_INTEREST,
    OPT_PRE_SETTLEMENT,
    OPT_PRE_CLOSE,
    OPT_LOWER_LIMIT,
    OPT_UPPER_LIMIT,
    OPT_SETTLEMENT,
    OPT_CLOSE,
    OPT_OPEN,
    OPT_AVERAGE,
    OPT_LOWEST,
    OPT_HIGHEST,
    OPT_TURNOVER,
    OPT_BID_VOLUME,
    OPT_ASK_VOLUME,
    OPT_CHANGE,
    OPT_OPEN_INTEREST,
    OPT_VOLUME,
    OPT_BID,
    OPT_ASK,
    OPT_CHANGE_PERCENT,
    OPT_LAST,
    OPT_STRIKE,
};
// Column kinds of the risk tab (GRID_OPTION_RISK).
enum : unsigned { RISK_IV = 0, RISK_RHO, RISK_VEGA, RISK_THETA, RISK_GAMMA, RISK_DELTA, RISK_STRIKE };

constexpr QRgb kCallTitle = qRgb(255, 128, 128);
constexpr QRgb kPutTitle = qRgb(0, 183, 91);
// ShadeRows uses this shade for the in-the-money half of both sides: calls above the price row and
// puts below it. The next shade marks the other half.
constexpr QRgb kBelowCall = qRgb(0, 0, 0);
constexpr QRgb kAboveCall = qRgb(56, 56, 56);
constexpr QRgb kPriceRow = qRgb(128, 128, 255);
constexpr QRgb kPreSettlementStrike = qRgb(159, 159, 255);
constexpr QRgb kPreSettlementText = qRgb(0, 0, 0);
constexpr int kRfqWidth = 39;

// A COLORREF keeps red in its lowest byte, while a QRgb keeps blue there, so the bytes must be
// taken apart: 0x0080FF becomes red 255, green 128, blue 0.
QRgb ToRgb(COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

TGridKind GridKindOf(int tab) { return tab == CqxOptionMdView::TAB_RISK ? GRID_OPTION_RISK : GRID_OPTION_T_QUOTE; }

// A number attribute as a whole text ("0.05", not "0.05x" nor ""); false otherwise.
bool ParseNumber(const char* text, double& out) {
    // On any failure out keeps the caller's value, since it is assigned only after the whole text
    // has passed.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number fail.
    errno = 0;
    const double value = std::strtod(text, &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // end equal to text means that no number was found, and a character left after the blanks
    // means trailing text. strtod also accepts "inf" and "nan", which isfinite turns away.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// The format comes from instrument data at run time and must hold exactly one conversion for a
// double. Text longer than the buffer is cut, not overrun.
void FormatPrice(char* out, size_t size, const char* format, double value) { std::snprintf(out, size, format, value); }

// "%.4lf", or "-" for a value the model could not give.
void FormatModel(char* out, size_t size, double value) {
    if (!std::isfinite(value)) std::snprintf(out, size, "-");
    else std::snprintf(out, size, "%.4lf", value);
}

}  // namespace

// Starts from built-in values and lets the file replace them set by set, so the caller gets two
// usable sets even when the file is missing, broken or only partly valid.
std::array<TGreeksParam, 2> CqxOptionMdView::LoadGreeksParams(const char* path) {
    std::array<TGreeksParam, 2> params{};
    params[kSetOther] = {0.015, 0.17};
    params[kSetSR] = {0.0435, 0.15};
    tinyxml2::XMLDocument doc;
    const TXmlLoadResult loaded = LoadXmlDocument(path, doc);
    if (loaded == XML_MALFORMED || loaded == XML_UNREADABLE) {
        LOG(ERROR) << "解析文件（./" << path << "）失败:" << (doc.ErrorStr() != nullptr ? doc.ErrorStr() : "");
        return params;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) {
        // A missing file is an ordinary case and gives the defaults without a log entry, while a
        // file that was read but has no root is reported.
        if (loaded != XML_MISSING) LOG(ERROR) << "文件(" << path << ")根节点不存在";
        return params;
    }
    const tinyxml2::XMLElement* list = root->FirstChildElement("m_GreeksParam");
    if (list == nullptr) return params;
    for (const tinyxml2::XMLElement* item = list->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
        const char* id = item->Attribute("id");
        double rate = 0;
        double hv = 0;
        // The volatility must be above zero, but the rate may be zero or negative. One bad item is
        // logged and skipped, and the items after it are still read.
        if (id == nullptr || !ParseNumber(item->Attribute("rate"), rate) || !ParseNumber(item->Attribute("hv"), hv) ||
            hv <= 0) {
            LOG(WARNING) << "文件(" << path << ")中的m_GreeksParam项无效，不使用：id="
                         << (id != nullptr ? id : "") << " rate=" << (item->Attribute("rate") ? item->Attribute("rate") : "")
                         << " hv=" << (item->Attribute("hv") ? item->Attribute("hv") : "");
            continue;
        }
        // Every id other than "SR" lands in the common set, so of several such items the last
        // valid one wins.
        params[std::strcmp(id, "SR") == 0 ? kSetSR : kSetOther] = {rate, hv};
    }
    return params;
}

// Builds the widgets and reads the parameters, but shows no chain and starts no subscription;
// OnInitialUpdate does both. The look must be copied before MakeWidgets, which takes its colours,
// font and row height from it.
CqxOptionMdView::CqxOptionMdView(QWidget* parent, CSystemData* store)
    : CMessageWnd<QWidget>(parent), m_pStore(store != nullptr ? store : g_pSystemData) {
    AssertOnUiThread("CqxOptionMdView::CqxOptionMdView");
    setWindowTitle(QStringLiteral("期权T型报价行情"));
    const TColorFont* look = GetColorFont();
    m_Look = look != nullptr ? *look : MakeDefaultColorFont();
    MakeWidgets();
    m_Params = LoadGreeksParams(kConfigPath);
    OnMessage(WM_GRID_SETTINGS_CHANGED, &CqxOptionMdView::OnGridSettingsChanged);
    // One shot per wait: PostHeader starts the timer for the rest of the current frame, and its
    // end shows the header once.
    m_HeaderTimer.setSingleShot(true);
    connect(&m_HeaderTimer, &QTimer::timeout, this, [this] { ShowHeaderNow(); });
}

CqxOptionMdView::~CqxOptionMdView() {
    AssertOnUiThread("CqxOptionMdView::~CqxOptionMdView");
    // The subscriber ends first, so no quote touches the state or the grid while they go;
    // the RFQ dialog stops reading the board before it is gone.
    m_bClosing.store(true, std::memory_order_release);
    Stop();
    if (m_pStore != nullptr) m_pStore->ReleaseQuoteHolding(this);
    // compare_exchange_strong clears the global only if it still points here, so a board
    // registered later stays registered. It needs a variable it can write, as it stores the value
    // found there when the comparison fails.
    CqxOptionMdView* self = this;
    g_pOptionBoardView.compare_exchange_strong(self, nullptr);
    std::lock_guard lock(m_ViewMutex);
    // An empty layout means that BuildColumns has not run, so there are no widths to save.
    if (!m_Layout.empty()) SaveWidths();
}

void CqxOptionMdView::MakeWidgets() {
    // The header's groups wrap onto a second row when the board is narrow (a laptop screen).
    auto* flow = new CFlowLayout(nullptr, 20);
    flow->setContentsMargins(4, 4, 4, 4);
    // The group that is being filled. Each call of group() points it at a new box, and combo,
    // label, value and bar add to that box, so the order of the calls below is the order on
    // screen. A group must be opened before the first widget is added.
    QHBoxLayout* top = nullptr;
    const auto group = [&] {
        auto* box = new QWidget(this);
        top = new QHBoxLayout(box);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(8);
        flow->addWidget(box);
    };
    group();
    const auto combo = [&](int id, int width) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("combo%1").arg(id));
        box->setMinimumWidth(width);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        top->addWidget(box);
        return box;
    };
    m_pExchange = combo(1199, 110);
    m_pProduct = combo(1203, 90);
    m_pUnderlying = combo(1200, 90);
    m_pTab = combo(1201, 90);
    const auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        top->addWidget(l);
        return l;
    };
    const auto value = [&](int id, const QString& text, int width) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("static%1").arg(id));
        // A fixed size: a new text repaints the label without laying the header out again.
        l->setFixedSize(width, l->sizeHint().height());
        // ShowHeaderNow finds its labels through this map, so an id used there must be created
        // here.
        m_Statics[id] = l;
        top->addWidget(l);
        return l;
    };
    const auto bar = [&](int id) {
        auto* b = new CRatioStatic(this);
        b->setObjectName(QStringLiteral("bar%1").arg(id));
        b->setFixedSize(80, 14);
        b->SetColours(QColor(ToRgb(m_Look.upColor)), QColor(ToRgb(m_Look.downColor)));
        top->addWidget(b);
        return b;
    };
    group();
    label(QStringLiteral("最新价"));
    value(1204, QStringLiteral("--"), 70);
    value(1205, QStringLiteral("--(--)"), 100);
    label(QStringLiteral("成交量"));
    value(1114, QStringLiteral("--"), 70);
    // The bid, the balance bar between "买" and "卖", the ask.
    group();
    value(1111, QStringLiteral("--"), 110)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(QStringLiteral("买"));
    m_pBalance = bar(1206);
    label(QStringLiteral("卖"));
    value(1112, QStringLiteral("--"), 110);
    group();
    label(QStringLiteral("HV30"));
    value(1207, QStringLiteral("--"), 30);
    label(QStringLiteral("C/P比例"));
    m_pPressure = bar(1208);
    value(1209, QStringLiteral("--"), 50);
    label(QStringLiteral(":"));
    value(1210, QStringLiteral("--"), 20);

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setObjectName(QStringLiteral("grid%1").arg(kGridId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(flow);
    layout->addWidget(m_pGrid, 1);

    SetBoardGridSwitches(*m_pGrid);
    m_pGrid->SetColumnCount(1);
    QFont font = m_pGrid->font();
    const TLogFont& lf = m_Look.logFont;
    if (lf.lfFaceName[0] != '\0')
        font = QFont(FromGbk(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, FACE_NAME_SIZE - 1))));
    // A LOGFONT height may be negative to mean the character height, so its size is taken without
    // the sign: -16 gives 16 pixels. Zero means no choice and gives 15.
    font.setPixelSize(lf.lfHeight != 0 ? std::abs(lf.lfHeight) : 15);
    m_pGrid->setFont(font);
    // The configured height is a minimum; a larger font still gets its full height plus four
    // pixels.
    m_pGrid->SetDefaultRowHeight(std::max<int>(m_Look.rowHigth, QFontMetrics(font).height() + 4));
    QPalette palette = m_pGrid->palette();
    palette.setColor(QPalette::Base, QColor(ToRgb(m_Look.blankColor)));
    m_pGrid->setPalette(palette);

    // The model counts data rows from 0, while the board counts the title as row 0, so model row 0
    // is board row 1, the first strike.
    connect(m_pGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnGridClicked(index.row() + 1, index.column()); });
    // The position arrives in viewport coordinates, so it has to be mapped through the viewport
    // and not through the grid widget.
    connect(m_pGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OpenContextMenu(m_pGrid->viewport()->mapToGlobal(pos)); });
    // Only the trader's own choices run the handlers; the board's refills run them itself.
    connect(m_pExchange, &QComboBox::activated, this, [this] { OnExchangeChanged(); });
    connect(m_pProduct, &QComboBox::activated, this, [this] { OnProductChanged(); });
    connect(m_pUnderlying, &QComboBox::activated, this, [this] { OnUnderlyingChanged(); });
    connect(m_pTab, &QComboBox::activated, this, [this] { OnTabChanged(); });
}

QRgb CqxOptionMdView::Colour(COLORREF colour) const { return ToRgb(colour); }

QLabel* CqxOptionMdView::Static(int id) const {
    const auto found = m_Statics.find(id);
    return found != m_Statics.end() ? found->second : nullptr;
}

// A failed subscription is reported as -1, but the set-up goes on, so the board still shows the
// store's snapshots. The strike colours are read before BuildColumns, which paints with them.
// OnExchangeChanged is called after the mutex is released, because the chain of handlers ends in
// OnUnderlyingChanged, which locks it again.
int CqxOptionMdView::OnInitialUpdate() {
    AssertOnUiThread("CqxOptionMdView::OnInitialUpdate");
    // The subscriber first: its connection to the store's publisher is made on its own
    // thread, and quotes published before it is made do not reach it.
    int result = 0;
    if (Start() != 0) {
        LOG(ERROR) << "期权行情订阅线程启动失败";
        result = -1;
    }
    g_pOptionBoardView.store(this);
    m_nTradingDay = m_pStore != nullptr ? std::atoi(m_pStore->TradingDay) : 0;
    ReadStrikeColours();
    m_pTab->clear();
    m_pTab->addItem(QStringLiteral("实时行情"));
    m_pTab->addItem(QStringLiteral("风险展示"));
    m_pTab->setCurrentIndex(0);
    FillExchanges();
    {
        std::lock_guard lock(m_ViewMutex);
        m_nTab = TAB_QUOTES;
        BuildColumns();
    }
    OnExchangeChanged();
    return result;
}

// Groups the underlyings that have an option chain by exchange and product. Position 0 of the
// combo stands for all exchanges, so the exchange at position i of m_ExchangeCodes is combo entry
// i + 1.
void CqxOptionMdView::FillExchanges() {
    m_ExchangeCodes.clear();
    m_ProductsOf.clear();
    m_UnderlyingsOf.clear();
    m_pExchange->clear();
    m_pExchange->addItem(QStringLiteral("全部"));
    if (m_pStore == nullptr) return;
    // The ids are copied out first, so the instrument and exchange name lookups run after the read
    // of the chains has ended.
    std::vector<std::string> underlyings;
    m_pStore->ReadOptionChains([&](const CSystemData::OptionChainMap& chains) {
        for (const auto& chain : chains) underlyings.push_back(chain.first);
    });
    for (const std::string& id : underlyings) {
        const CTqxInstrumentField* instrument = m_pStore->GetInstrument(id.c_str());
        // An underlying without an instrument record has no known exchange or product, so it
        // cannot be offered in the combos.
        if (instrument == nullptr) continue;
        const std::string code(instrument->ExchangeID);
        auto found = std::find(m_ExchangeCodes.begin(), m_ExchangeCodes.end(), code);
        if (found == m_ExchangeCodes.end()) {
            m_ExchangeCodes.push_back(code);
            m_pExchange->addItem(FromGbk(m_pStore->GetExchangeName(code.c_str())));
            found = m_ExchangeCodes.end() - 1;
        }
        // The first code found has position 0 and gets index 1, the entry just added to the combo
        // after "全部". The same numbering goes to the RFQ hook.
        const int index = static_cast<int>(found - m_ExchangeCodes.begin()) + 1;
        m_ProductsOf[index].insert(instrument->ProductID);
        m_UnderlyingsOf[instrument->ProductID].insert(id);
    }
    m_pExchange->setCurrentIndex(0);
}

QStringList CqxOptionMdView::ExchangeNames() const {
    QStringList names;
    for (int i = 0; i < m_pExchange->count(); ++i) names.push_back(m_pExchange->itemText(i));
    return names;
}

// An index of 0, or -1 when nothing is selected, joins the products of all exchanges. The set
// drops an id that occurs under more than one of them.
std::set<std::string> CqxOptionMdView::ProductsOf(int exchangeIndex) const {
    std::set<std::string> products;
    for (const auto& [exchange, ids] : m_ProductsOf)
        if (exchangeIndex <= 0 || exchange == exchangeIndex) products.insert(ids.begin(), ids.end());
    return products;
}

std::vector<std::string> CqxOptionMdView::UnderlyingsOf(int exchangeIndex) const {
    std::vector<std::string> underlyings;
    for (const std::string& product : ProductsOf(exchangeIndex)) {
        const auto found = m_UnderlyingsOf.find(product);
        if (found != m_UnderlyingsOf.end()) underlyings.insert(underlyings.end(), found->second.begin(), found->second.end());
    }
    return underlyings;
}

// Refills the products and passes on to OnProductChanged by a direct call, since setCurrentIndex
// does not emit activated. The previous product choice is not kept: the new list starts at "全部品种".
void CqxOptionMdView::OnExchangeChanged() {
    AssertOnUiThread("CqxOptionMdView::OnExchangeChanged");
    const std::set<std::string> products = ProductsOf(m_pExchange->currentIndex());
    m_pProduct->clear();
    m_pProduct->addItem(QStringLiteral("全部品种"));
    for (const std::string& id : products) m_pProduct->addItem(FromGbk(id));
    m_pProduct->setCurrentIndex(0);
    OnProductChanged();
}

void CqxOptionMdView::OnProductChanged() {
    AssertOnUiThread("CqxOptionMdView::OnProductChanged");
    const int index = m_pProduct->currentIndex();
    std::vector<std::string> underlyings;
    const auto add = [&](const std::string& product) {
        const auto found = m_UnderlyingsOf.find(product);
        if (found != m_UnderlyingsOf.end()) underlyings.insert(underlyings.end(), found->second.begin(), found->second.end());
    };
    if (index <= 0) {
        // Entry 0 is the "all" line and is left out. The walk runs from the last product to the
        // first, so the last product's underlyings head the list and one of them becomes the
        // default choice.
        for (int i = m_pProduct->count() - 1; i >= 1; --i) add(ToGbk(m_pProduct->itemText(i)));
    } else {
        add(ToGbk(m_pProduct->itemText(index)));
    }
    m_pUnderlying->clear();
    for (const std::string& id : underlyings) m_pUnderlying->addItem(FromGbk(id));
    // With no underlyings the index is -1, which OnUnderlyingChanged turns into an empty id and an
    // empty board.
    m_pUnderlying->setCurrentIndex(underlyings.empty() ? -1 : 0);
    OnUnderlyingChanged();
}

// Swaps the column set between quotes and risk. BuildColumns does not write the quote texts, so
// OnUnderlyingChanged follows to fill the new columns, after the mutex is free again.
void CqxOptionMdView::OnTabChanged() {
    AssertOnUiThread("CqxOptionMdView::OnTabChanged");
    const int tab = m_pTab->currentIndex() == TAB_RISK ? TAB_RISK : TAB_QUOTES;
    {
        std::lock_guard lock(m_ViewMutex);
        if (tab == m_nTab) return;
        // The widths must be saved before m_nTab changes, because both the file path and the
        // strike's column depend on the tab. In the other order, the old tab's layout would go
        // into the new tab's file.
        SaveWidths();
        m_nTab = tab;
        m_pGrid->clearSelection();
        BuildColumns();
    }
    OnUnderlyingChanged();
}

// The last step of every selection path. It rebuilds the state and cells under the view mutex and
// collects the ids to subscribe: the underlying and each call and put that exists. After the
// unlock it shows the header, which locks the mutex itself, and hands the list to the store.
void CqxOptionMdView::OnUnderlyingChanged() {
    AssertOnUiThread("CqxOptionMdView::OnUnderlyingChanged");
    std::vector<std::string> subscribe;
    {
        std::lock_guard lock(m_ViewMutex);
        m_sUnderlying = m_pUnderlying->currentIndex() >= 0 ? ToGbk(m_pUnderlying->currentText()) : std::string();
        ShowUnderlying();
        if (!m_sUnderlying.empty()) subscribe.push_back(m_sUnderlying);
        for (const TStrike& s : m_Strikes) {
            // The same choice of id as in ShowUnderlying, which uses it as the key of m_CodeOf, so
            // the subscribed ids are the ones OnMarketData can find.
            if (s.call != nullptr) subscribe.emplace_back(s.call->DisplayID != nullptr ? s.call->DisplayID : s.call->InstrumentID);
            if (s.put != nullptr) subscribe.emplace_back(s.put->DisplayID != nullptr ? s.put->DisplayID : s.put->InstrumentID);
        }
    }
    ShowHeaderNow();
    m_pGrid->viewport()->update();
    // Outside the view mutex: a quote the subscription brings must not wait for the board.
    // The board holds the T it shows; the previous one's quotes go back unless others hold them.
    if (m_pStore != nullptr) m_pStore->SetQuoteHolding(this, subscribe);
}

// m_Kinds holds one side's columns with the strike last. The quote tab has an RFQ column on each
// side of the strike, which moves it one place to the right: seven kinds put the strike in column
// 7 there, and in column 6 on the risk tab.
int CqxOptionMdView::StrikeColumn() const {
    const int count = static_cast<int>(m_Kinds.size());
    return m_nTab == TAB_RISK ? count - 1 : count;
}

// Maps position p of the layout to a grid column, with the puts mirrored around the strike. With
// seven kinds on the quote tab, p = 0 is column 0 for the call and 14 for the put, and p = 5 is 5
// and 9. On the risk tab the puts run from 12 down to 7. p must not be the strike's own position.
int CqxOptionMdView::SideColumn(int p, bool put) const {
    const int count = static_cast<int>(m_Kinds.size());
    if (!put) return p;
    return m_nTab == TAB_RISK ? 2 * count - 2 - p : 2 * count - p;
}

// Reads the tab's saved layout, or makes and saves a default one, then sets up columns, titles and
// row colours from it. The caller holds the view mutex, and must call OnUnderlyingChanged
// afterwards, directly or through the other handlers, because the cell texts are not moved to
// their new columns here.
void CqxOptionMdView::BuildColumns() {
    AssertOnUiThread("CqxOptionMdView::BuildColumns");
    const TGridKind kind = GridKindOf(m_nTab);
    const auto definitions = g_GridColumnTables[kind].Columns();
    const unsigned strikeKind = static_cast<unsigned>(definitions.size() - 1);
    const std::string path = GetGridLayoutPath(kind);
    m_Layout.clear();
    const int loaded = LoadFromXml(m_Layout, path);
    // A layout the board cannot show as a T (gaps, unknown kinds, the strike not last) is
    // replaced by the default one, as a missing or empty file is.
    bool usable = loaded == 0 && !m_Layout.empty();
    // Positions must run 0, 1, 2 without a gap, each entry must name a known kind, and the strike
    // must sit at the last position and nowhere else. With seven entries that is position 6. The
    // null test comes before the reads of uIndex.
    unsigned position = 0;
    for (auto it = m_Layout.left.begin(); usable && it != m_Layout.left.end(); ++it, ++position)
        usable = it->first == position && it->second && it->second->uIndex < definitions.size() &&
                 (it->second->uIndex == strikeKind) == (position + 1 == m_Layout.size());
    if (!usable) {
        if (loaded == 0 && !m_Layout.empty()) LOG(ERROR) << "文件(" << path << ")的列设置无法显示，改用默认设置";
        m_Layout.clear();
        // The default risk layout shows every kind, while the default quote layout begins at open
        // interest and leaves out the kinds before it.
        const unsigned first = m_nTab == TAB_RISK ? unsigned{RISK_IV} : unsigned{OPT_OPEN_INTEREST};
        for (unsigned k = first; k <= strikeKind; ++k) {
            auto info = boost::make_shared<TGridColumnInfo>();
            info->uIndex = k;
            info->uWidth = static_cast<std::uint32_t>(definitions[k].width);
            m_Layout.insert(TGridColumnInfoMap::value_type(k - first, info));
        }
        // Stored at once, so the next load finds a valid layout. If saving fails, the board still
        // works with the copy in memory.
        if (SaveToXml(m_Layout, path) != 0) LOG(ERROR) << "保存列设置到文件(" << path << ")失败";
    }
    m_Kinds.clear();
    std::vector<std::int32_t> widths;
    for (const auto& entry : m_Layout.left) {
        m_Kinds.push_back(entry.second->uIndex);
        widths.push_back(static_cast<std::int32_t>(entry.second->uWidth));
    }
    const int count = static_cast<int>(m_Kinds.size());
    const bool quotes = m_nTab == TAB_QUOTES;
    // Both sides without the strike, plus the strike, plus two RFQ columns on the quote tab: seven
    // kinds give 6 + 6 + 1 + 2 = 15 columns there and 13 on the risk tab.
    const int columns = quotes ? 2 * count + 1 : 2 * count - 1;
    const int strike = StrikeColumn();

    // Held to the end of the function. PaintRows and ShadeRows lock the grid again inside it, so
    // this lock must be one that the same thread can take more than once.
    std::lock_guard grid(m_pGrid->Lock());
    m_pGrid->SetColumnCount(columns);
    // A layout made just now has the kinds' nominal widths, too narrow for some titles in
    // this font: it starts wide enough to read them. The strike's title carries the expiry.
    const QFontMetrics metrics(m_pGrid->horizontalHeader()->font());
    const auto title = [&](int column, const char* gbk, QRgb back, int width, bool fit) {
        m_pGrid->SetColumnTitle(column, gbk);
        m_pGrid->SetItemFormat(0, column, Qt::AlignCenter);
        m_pGrid->SetItemBkColour(0, column, back);
        if (fit) width = std::max(width, metrics.horizontalAdvance(FromGbk(gbk)) + 16);
        // A stored width too large for a signed 32-bit value has become negative here, and then
        // the column keeps the width it has.
        if (width >= 0) m_pGrid->SetColumnWidth(column, width);
    };
    const std::string rfq = ToGbk(QStringLiteral("询价"));
    for (int p = 0; p + 1 < count; ++p) {
        const char* text = definitions[m_Kinds[static_cast<size_t>(p)]].title;
        // Both sides take one width from the shared layout entry. Only a default layout is widened
        // to fit its titles; a saved width is kept as the trader left it.
        title(SideColumn(p, false), text, kCallTitle, widths[static_cast<size_t>(p)], !usable);
        title(SideColumn(p, true), text, kPutTitle, widths[static_cast<size_t>(p)], !usable);
    }
    if (quotes) {
        // The RFQ columns are not part of the layout, so their width is worked out afresh each
        // time and not saved.
        title(strike - 1, rfq.c_str(), kCallTitle, kRfqWidth, true);
        title(strike + 1, rfq.c_str(), kPutTitle, kRfqWidth, true);
    }
    // Wide enough for "执行价 mmdd" of any chain shown later.
    const std::string strikeTitle = ToGbk(QStringLiteral("执行价 0000"));
    title(strike, strikeTitle.c_str(), m_StrikeColour, widths.back(), true);
    // The longer sample title served only to set the width; the real title, with the expiry if it
    // is known, now takes its place.
    m_pGrid->SetColumnTitle(strike, StrikeTitle().c_str());
    m_pGrid->SetItemFgColour(0, strike, m_StrikeText);
    // Row 0 is the title row, so an empty chain still has one row and strike i stands in row i +
    // 1.
    m_pGrid->SetRowCount(m_Strikes.empty() ? 1 : static_cast<int>(m_Strikes.size()) + 1);
    if (!m_Strikes.empty()) {
        PaintRows(1);
        ShadeRows();
    }
}

std::string CqxOptionMdView::StrikeTitle() const {
    std::string title = ToGbk(QStringLiteral("执行价"));
    if (!m_Strikes.empty() && m_szExpiry[0] != '\0') title += std::string(" ") + m_szExpiry;
    return title;
}

// Gives the rows from first on their plain look: striped backgrounds, alignment, the RFQ texts and
// the strike column's colours. It wipes the shading around the price, so callers run ShadeRows
// after it. The title row is left alone even if first is 0.
void CqxOptionMdView::PaintRows(int first) {
    const int count = static_cast<int>(m_Kinds.size());
    const int strike = StrikeColumn();
    const QRgb text = Colour(m_Look.texColor);
    std::lock_guard grid(m_pGrid->Lock());
    for (int r = std::max(first, 1); r < m_pGrid->GetRowCount(); ++r) {
        const QRgb back = Colour(r % 2 == 1 ? m_Look.backColor1 : m_Look.backColor2);
        for (int c = 0; c < m_pGrid->GetColumnCount(); ++c) {
            m_pGrid->SetItemFormat(r, c, Qt::AlignCenter);
            m_pGrid->SetItemBkColour(r, c, back);
            m_pGrid->SetItemFgColour(r, c, text);
        }
        if (m_nTab == TAB_QUOTES) {
            m_pGrid->SetItemText(r, strike - 1, QStringLiteral("询价"));
            m_pGrid->SetItemText(r, strike + 1, QStringLiteral("询价"));
        }
        m_pGrid->SetItemBkColour(r, strike, m_StrikeColour);
        m_pGrid->SetItemFgColour(r, strike, m_StrikeText);
        for (int p = 0; p + 1 < count; ++p) {
            const unsigned kind = m_Kinds[static_cast<size_t>(p)];
            if (m_nTab != TAB_QUOTES || (kind != OPT_VOLUME && kind != OPT_OPEN_INTEREST)) continue;
            // In the default order open interest and volume are neighbours. On both sides the left
            // one of the pair is aligned right and the right one left, so the two numbers meet at
            // their common border.
            const Qt::Alignment towardsStrike = Qt::AlignRight | Qt::AlignVCenter;
            const Qt::Alignment awayFromStrike = Qt::AlignLeft | Qt::AlignVCenter;
            m_pGrid->SetItemFormat(r, SideColumn(p, false), kind == OPT_VOLUME ? awayFromStrike : towardsStrike);
            m_pGrid->SetItemFormat(r, SideColumn(p, true), kind == OPT_VOLUME ? towardsStrike : awayFromStrike);
        }
    }
}

// Replaces all state that belongs to one underlying and fills the grid from the store's snapshots.
// The caller holds the view mutex and has set m_sUnderlying, which may be empty. Header, books,
// strike rows and id map change under that one lock, so a quote meets either the old chain or the
// new one, not a mixture.
void CqxOptionMdView::ShowUnderlying() {
    CTqxInstrumentField* instrument = nullptr;
    CTqxDepthMarketDataField snapshot{};
    bool hasSnapshot = false;
    if (m_pStore != nullptr && !m_sUnderlying.empty()) {
        instrument = m_pStore->GetInstrument(m_sUnderlying.c_str());
        hasSnapshot = instrument != nullptr && m_pStore->ReadDepthMarketData(m_sUnderlying.c_str(), snapshot);
    }
    if (instrument != nullptr) {
        const int set = std::strcmp(instrument->ProductID, "SR") == 0 ? kSetSR : kSetOther;
        // The model's globals are written only when the parameter set changes, so moving between
        // two underlyings of the same set leaves them as they are.
        if (set != m_nActiveSet) {
            m_nActiveSet = set;
            g_dOptionRate.store(m_Params[static_cast<size_t>(set)].rate);
            g_dIvLower.store(0.05);
            g_dIvUpper.store(0.5);
            g_dPricingEps.store(0.0001);
        }
    }
    // The header starts again from the new underlying (or from nothing).
    m_Header = THeader{};
    std::snprintf(m_Header.last, sizeof m_Header.last, "--");
    std::snprintf(m_Header.change, sizeof m_Header.change, "--(--)");
    m_Header.changeColour = Colour(m_Look.texColor);
    std::snprintf(m_Header.bid, sizeof m_Header.bid, "--");
    std::snprintf(m_Header.ask, sizeof m_Header.ask, "--");
    std::snprintf(m_Header.volume, sizeof m_Header.volume, "--");
    // Cleared before the snapshot is read, so that without a snapshot the previous underlying's
    // volumes and prices do not enter the new pressure or row marks.
    m_UnderlyingBook = {};
    m_dUnderlyingLast = 0;
    m_dUnderlyingPreSettlement = 0;
    // Must be set before UpdateHeader, which formats the prices with it.
    m_pPriceFormat = m_pStore != nullptr && !m_sUnderlying.empty() ? m_pStore->GetPriceFormat(m_sUnderlying.c_str()) : "%.0lf";
    if (hasSnapshot) {
        UpdateHeader(snapshot);
        m_UnderlyingBook = {snapshot.BidVolume1, snapshot.AskVolume1};
        m_dUnderlyingLast = QuotedPrice(snapshot.LastPrice);
        m_dUnderlyingPreSettlement = QuotedPrice(snapshot.PreSettlementPrice);
    }

    // The order of this list becomes the order of the rows, and NearestStrikeRow's binary search
    // needs it ascending.
    std::vector<TStrike> strikes;
    if (m_pStore != nullptr && !m_sUnderlying.empty()) {
        m_pStore->ReadOptionChains([&](const CSystemData::OptionChainMap& chains) {
            const auto found = chains.find(m_sUnderlying);
            if (found == chains.end()) return;
            for (const auto& [strike, pair] : found->second) strikes.push_back({strike, pair.first, pair.second});
        });
    }
    std::lock_guard grid(m_pGrid->Lock());
    const int strikeColumn = StrikeColumn();
    // The old marks are removed while m_nPreRow and m_nLastRow still name rows of the previous
    // chain. Row 0 means no mark.
    for (int row : {m_nPreRow, m_nLastRow})
        if (row > 0 && row < m_pGrid->GetRowCount()) {
            m_pGrid->SetItemBkColour(row, strikeColumn, m_StrikeColour);
            m_pGrid->SetItemFgColour(row, strikeColumn, m_StrikeText);
        }
    m_Strikes = std::move(strikes);
    m_CodeOf.clear();
    // Indexed by the same code as the cells, 2 * row + side. Rows start at 1, so entries 0 and 1
    // stay unused: three strikes give eight entries, with codes 2 to 7.
    m_Books.assign(2 * (m_Strikes.size() + 1), TBook{});
    m_nDays = 0;
    m_szExpiry[0] = '\0';
    if (m_Strikes.empty()) {
        m_pGrid->SetRowCount(1);
        m_pGrid->SetColumnTitle(strikeColumn, StrikeTitle().c_str());
        m_nPreRow = 0;
        m_nLastRow = 0;
        UpdatePressure();
        return;
    }
    m_pGrid->SetRowCount(static_cast<int>(m_Strikes.size()) + 1);
    // Every row, not only the added ones: the rows that stay held the previous chain's cells.
    PaintRows(1);
    // A price below the first strike, as the zero of a missing price is, gives 0 for no row.
    // OnMarketData then tries again with later quotes.
    m_nPreRow = NearestStrikeRow(m_dUnderlyingPreSettlement);
    m_nLastRow = NearestStrikeRow(m_dUnderlyingLast);

    // The expiry of the chain: any option of it will do, the first strike may lack a call.
    const CTqxInstrumentField* first = nullptr;
    for (const TStrike& s : m_Strikes) {
        first = s.call != nullptr ? s.call : s.put;
        if (first != nullptr) break;
    }
    const int expiry = first != nullptr ? std::atoi(first->ExpireDate) : 0;
    // An expiry that has passed or is unknown must not give a negative count. With 0 days
    // WriteRiskCells leaves its cells blank.
    m_nDays = std::max(0, CountWeekdays(m_nTradingDay, expiry));
    // Skips the four digits of the year, so yyyymmdd leaves mmdd. A shorter text leaves the expiry
    // empty, and the title then shows no date.
    if (first != nullptr && std::strlen(first->ExpireDate) > 4) std::snprintf(m_szExpiry, sizeof m_szExpiry, "%.4s", first->ExpireDate + 4);
    m_pGrid->SetColumnTitle(strikeColumn, StrikeTitle().c_str());

    char text[64];
    for (size_t i = 0; i < m_Strikes.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const TStrike& s = m_Strikes[i];
        FormatPrice(text, sizeof text, m_pPriceFormat, s.strike);
        m_pGrid->SetItemText(r, strikeColumn, QString::fromLatin1(text));
        for (int side = 0; side < 2; ++side) {
            CTqxInstrumentField* option = side == 0 ? s.call : s.put;
            // One number for row and side: the call of row 3 is 6 and its put is 7. WriteCells
            // gets the row back by dividing by 2 and the side from the lowest bit.
            const int code = 2 * r + side;
            if (option == nullptr) {
                // Rows that stay from the previous chain still hold its texts, so a missing option
                // or snapshot has to blank its cells explicitly.
                WriteCells(code, nullptr);
                continue;
            }
            const char* id = option->DisplayID != nullptr ? option->DisplayID : option->InstrumentID;
            m_CodeOf[id] = code;
            CTqxDepthMarketDataField quote{};
            if (m_pStore->ReadDepthMarketData(id, quote)) {
                m_Books[static_cast<size_t>(code)] = {quote.BidVolume1, quote.AskVolume1};
                WriteCells(code, &quote);
            } else {
                WriteCells(code, nullptr);
            }
        }
    }
    // Comes after PaintRows and after both marked rows are known, since it colours around them.
    ShadeRows();
    UpdatePressure();
}

// Writes one option's cells on the tab in view, or blanks them when s is null. The caller holds
// the view mutex, so the tab, columns and strikes cannot change during the write.
void CqxOptionMdView::WriteCells(int code, const CTqxDepthMarketDataField* s) {
    if (m_nTab == TAB_RISK) WriteRiskCells(code, s);
    else WriteOptionCells(code, s);
}

namespace {

// Writes the text only when it differs from the cell's: a quote rewrites what changed.
void SetCell(CGridCtrl& grid, int row, int column, const char* text) {
    // Read as Latin-1, which suits numbers, times and ids. Names in GBK go through SetItemTextGbk
    // instead.
    const QLatin1StringView shown(text);
    if (grid.GetItemText(row, column) != shown) grid.SetItemText(row, column, QString(shown));
}

}  // namespace

void CqxOptionMdView::WriteOptionCells(int code, const CTqxDepthMarketDataField* s) {
    const int row = code / 2;
    const bool put = (code & 1) != 0;
    const int count = static_cast<int>(m_Kinds.size());
    std::lock_guard grid(m_pGrid->Lock());
    if (row < 1 || row >= m_pGrid->GetRowCount()) return;
    if (s == nullptr) {
        // The strike, last in m_Kinds, is shared by both sides, so it is left out here and in the
        // loop below. The RFQ texts stay too, as SideColumn does not yield their columns.
        for (int p = 0; p + 1 < count; ++p) SetCell(*m_pGrid, row, SideColumn(p, put), "");
        return;
    }
    const TStrike& strike = m_Strikes[static_cast<size_t>(row - 1)];
    const CTqxInstrumentField* option = put ? strike.put : strike.call;
    const char* format = option != nullptr && option->PriceFormat != nullptr ? option->PriceFormat : "%.2lf";
    char text[96];
    for (int p = 0; p + 1 < count; ++p) {
        const unsigned kind = m_Kinds[static_cast<size_t>(p)];
        const int column = SideColumn(p, put);
        const auto price = [&](double value) { FormatPrice(text, sizeof text, format, value); };
        switch (kind) {
            case OPT_UPDATE_TIME: std::snprintf(text, sizeof text, "%s", s->UpdateTime); break;
            case OPT_EXCHANGE: {
                // The quote carries the exchange as a single character, while the name lookup
                // takes a string, so a terminator is added.
                const char exchange[2] = {s->ExchangeID, '\0'};
                m_pGrid->SetItemTextGbk(row, column, m_pStore != nullptr ? m_pStore->GetExchangeName(exchange) : "");
                continue;
            }
            case OPT_NAME: m_pGrid->SetItemTextGbk(row, column, s->InstrumentName); continue;
            case OPT_ID: std::snprintf(text, sizeof text, "%s", s->InstrumentID); break;
            case OPT_PRE_OPEN_INTEREST: std::snprintf(text, sizeof text, "%d", static_cast<int>(s->PreOpenInterest)); break;
            case OPT_PRE_SETTLEMENT: price(s->PreSettlementPrice); break;
            case OPT_PRE_CLOSE: price(s->PreClosePrice); break;
            case OPT_LOWER_LIMIT: price(s->LowerLimitPrice); break;
            case OPT_UPPER_LIMIT: price(s->UpperLimitPrice); break;
            case OPT_SETTLEMENT: price(s->SettlementPrice); break;
            case OPT_CLOSE: price(s->ClosePrice); break;
            case OPT_OPEN: price(s->OpenPrice); break;
            case OPT_AVERAGE: price(s->AveragePrice); break;
            case OPT_LOWEST: price(s->LowestPrice); break;
            case OPT_HIGHEST: price(s->HighestPrice); break;
            case OPT_TURNOVER: std::snprintf(text, sizeof text, "%.2lf", s->Turnover); break;
            case OPT_BID_VOLUME: std::snprintf(text, sizeof text, "%d", s->BidVolume1); break;
            case OPT_ASK_VOLUME: std::snprintf(text, sizeof text, "%d", s->AskVolume1); break;
            case OPT_CHANGE:
                // Without a trade the last price is 0, and the subtraction would show a fall by
                // the full settlement price: 0 - 50 would read as -50.
                if (s->LastPrice < 1e-6) std::snprintf(text, sizeof text, "-");
                else price(s->LastPrice - s->PreSettlementPrice);
                break;
            case OPT_OPEN_INTEREST: std::snprintf(text, sizeof text, "%d", static_cast<int>(s->OpenInterest)); break;
            case OPT_VOLUME: std::snprintf(text, sizeof text, "%d", s->Volume); break;
            case OPT_BID: price(s->BidPrice1); break;
            case OPT_ASK: price(s->AskPrice1); break;
            case OPT_CHANGE_PERCENT:
                // Guards the division as well as the missing trade. A last price of 52 against a
                // settlement of 50 gives 52 / 50 * 100 - 100, shown as 4.00%.
                if (s->LastPrice < 1e-6 || s->PreSettlementPrice < 1e-6) std::snprintf(text, sizeof text, "-");
                else std::snprintf(text, sizeof text, "%.2lf%%", s->LastPrice / s->PreSettlementPrice * 100 - 100);
                break;
            case OPT_LAST: price(s->LastPrice); break;
            default: continue;
        }
        SetCell(*m_pGrid, row, column, text);
    }
}

// Works out the Greeks from the active set's volatility, and the implied volatility from the
// option's own last price. The underlying's price is the one held when this runs, which is when
// the chain is shown or the option itself is quoted. Without a quote or with no days left, the
// cells are blank.
void CqxOptionMdView::WriteRiskCells(int code, const CTqxDepthMarketDataField* s) {
    const int row = code / 2;
    const bool put = (code & 1) != 0;
    const int count = static_cast<int>(m_Kinds.size());
    std::lock_guard grid(m_pGrid->Lock());
    if (row < 1 || row >= m_pGrid->GetRowCount()) return;
    if (s == nullptr || m_nDays <= 0) {
        for (int p = 0; p + 1 < count; ++p) SetCell(*m_pGrid, row, SideColumn(p, put), "");
        return;
    }
    const TStrike& strike = m_Strikes[static_cast<size_t>(row - 1)];
    const CTqxInstrumentField* option = put ? strike.put : strike.call;
    // The active set's rate is the model's g_dOptionRate, written under this same mutex:
    // rate and volatility are one set for the whole evaluation.
    const double sigma = m_Params[static_cast<size_t>(std::max(m_nActiveSet, 0))].hv;
    const double S = m_dUnderlyingLast;
    const double K = option != nullptr ? option->StrikePrice : strike.strike;
    // Time is counted in units of 220 weekdays, so 44 weekdays to expiry give 0.2.
    const double T = m_nDays / 220.0;
    const int type = put ? 2 : 1;
    // Every result starts as NaN, so a value OptionGreeks does not set is shown as "-" by
    // FormatModel and not as a plausible zero.
    const double nan = std::nan("");
    double delta = nan, gamma = nan, vega = nan, theta = nan, rho = nan, probItm = nan;
    OptionGreeks(type, sigma, S, K, T, delta, gamma, vega, theta, rho, probItm);
    char text[32];
    for (int p = 0; p + 1 < count; ++p) {
        double value = nan;
        switch (m_Kinds[static_cast<size_t>(p)]) {
            case RISK_IV: {
                const double iv = ImpliedVolatility(type, s->LastPrice, S, K, T);
                // A negative result means that no volatility was found, so it becomes NaN and is
                // shown as "-".
                value = iv < 0 ? nan : iv;
                break;
            }
            case RISK_RHO: value = rho; break;
            case RISK_VEGA: value = vega; break;
            case RISK_THETA: value = theta; break;
            case RISK_GAMMA: value = gamma; break;
            case RISK_DELTA: value = delta; break;
            default: continue;
        }
        FormatModel(text, sizeof text, value);
        SetCell(*m_pGrid, row, SideColumn(p, put), text);
    }
}

// Turns a quote of the underlying into header texts, colour and balance in m_Header. It touches no
// widget, which is why the quote path may call it; ShowHeaderNow copies the result later. The
// caller holds the view mutex and has set m_pPriceFormat.
void CqxOptionMdView::UpdateHeader(const CTqxDepthMarketDataField& s) {
    THeader& h = m_Header;
    FormatPrice(h.last, sizeof h.last, m_pPriceFormat, s.LastPrice);
    if (s.PreSettlementPrice <= 0) {
        std::snprintf(h.change, sizeof h.change, "--(--)");
    } else {
        char change[32];
        FormatPrice(change, sizeof change, m_pPriceFormat, s.LastPrice - s.PreSettlementPrice);
        // The change, followed by the percentage: 105 against a settlement of 100 gives "5(5.00)"
        // with a format without decimals. The test above keeps zero out of the division.
        std::snprintf(h.change, sizeof h.change, "%s(%.2f)", change, s.LastPrice * 100 / s.PreSettlementPrice - 100);
    }
    h.changeColour = Colour(s.LastPrice < s.PreSettlementPrice   ? m_Look.downColor
                            : s.LastPrice > s.PreSettlementPrice ? m_Look.upColor
                                                                 : m_Look.texColor);
    char price[32];
    FormatPrice(price, sizeof price, m_pPriceFormat, s.BidPrice1);
    std::snprintf(h.bid, sizeof h.bid, "%d(%s)", s.BidVolume1, price);
    FormatPrice(price, sizeof price, m_pPriceFormat, s.AskPrice1);
    std::snprintf(h.ask, sizeof h.ask, "%d(%s)", s.AskVolume1, price);
    // The bid's share of both volumes: 30 bid and 10 asked give 0.75. With both empty there is no
    // share to divide, and the bar gets 0.
    h.balance = s.BidVolume1 > 0 || s.AskVolume1 > 0
                    ? static_cast<float>(s.BidVolume1) / static_cast<float>(s.BidVolume1 + s.AskVolume1)
                    : 0.0f;
    std::snprintf(h.volume, sizeof h.volume, "%d", s.Volume);
}

// Weighs the volume betting on a rise against that on a fall, over the underlying and the whole
// chain. With the underlying at 10 bid and 5 asked, one call at 20 and 10, and one put at 5 and
// 10, buy is 10 + 20 + 10 = 40 and sell is 5 + 10 + 5 = 20: the texts read 2.00 : 1 and the bar
// gets 40 / 60.
void CqxOptionMdView::UpdatePressure() {
    long long buy = m_UnderlyingBook.bid;
    long long sell = m_UnderlyingBook.ask;
    // Starts at 2 because the codes of row 1 are the first in use. The sums are recounted in full
    // each time, so a replaced book needs no correction of an old total.
    for (size_t code = 2; code < m_Books.size(); ++code) {
        const TBook& b = m_Books[code];
        if ((code & 1) == 0) {  // a call: its bids buy, its asks sell
            buy += b.bid;
            sell += b.ask;
        } else {  // a put: the other way round
            buy += b.ask;
            sell += b.bid;
        }
    }
    THeader& h = m_Header;
    // With nothing on the sell side there is no ratio to divide, so the header shows 1 : 0. Two
    // empty sides give the same.
    if (sell <= 0) {
        h.pressure = 1;
        std::snprintf(h.pressureBuy, sizeof h.pressureBuy, "1");
        std::snprintf(h.pressureSell, sizeof h.pressureSell, "0");
    } else {
        h.pressure = static_cast<float>(static_cast<double>(buy) / static_cast<double>(sell + buy));
        std::snprintf(h.pressureBuy, sizeof h.pressureBuy, "%.2lf", static_cast<double>(buy) / static_cast<double>(sell));
        std::snprintf(h.pressureSell, sizeof h.pressureSell, "1");
    }
}

// Returns the grid row of the strike closest to x, or 0 when x lies below the first strike or
// there are none. With strikes 100, 110 and 120, a price of 104 gives row 1, 106 gives row 2, 105
// stays at row 1, and 125 gives the last row, 3.
int CqxOptionMdView::NearestStrikeRow(double x) const {
    if (m_Strikes.empty() || x < m_Strikes.front().strike) return 0;
    const auto above = std::upper_bound(m_Strikes.begin(), m_Strikes.end(), x,
                                        [](double value, const TStrike& s) { return value < s.strike; });
    // At least 1 here, because a price below the first strike has already returned, so the strike
    // at i - 1 exists.
    const int i = static_cast<int>(above - m_Strikes.begin());  // strikes <= x
    if (i >= static_cast<int>(m_Strikes.size())) return i;
    // Half-way takes the lower strike.
    return 2 * x > m_Strikes[static_cast<size_t>(i - 1)].strike + m_Strikes[static_cast<size_t>(i)].strike ? i + 1 : i;
}

void CqxOptionMdView::ReadStrikeColours() {
    // The strike column looks like the title row.
    m_StrikeColour = palette().color(QPalette::Button).rgb();
    m_StrikeText = palette().color(QPalette::ButtonText).rgb();
}

void CqxOptionMdView::changeEvent(QEvent* event) {
    CMessageWnd<QWidget>::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // A change of look: the strike column takes the new title colours.
    std::lock_guard lock(m_ViewMutex);
    ReadStrikeColours();
    {
        std::lock_guard grid(m_pGrid->Lock());
        const int strike = StrikeColumn();
        // A palette change can arrive before BuildColumns has set up the columns, when the
        // strike's column may not exist in the grid.
        if (strike < 0 || strike >= m_pGrid->GetColumnCount()) return;
        for (int r = 0; r < m_pGrid->GetRowCount(); ++r) {
            m_pGrid->SetItemBkColour(r, strike, m_StrikeColour);
            m_pGrid->SetItemFgColour(r, strike, m_StrikeText);
        }
    }
    // The loop above has also painted over the marks of the price and settlement rows, and this
    // puts them back.
    ShadeRows();
    m_pGrid->viewport()->update();
}

// Colours both sides around the row nearest the last price, or around the settlement's row while
// there is no last price row. The strike column is skipped except for the marked rows, so a caller
// that moves the price row must first reset its old strike cell.
void CqxOptionMdView::ShadeRows() {
    const int a = m_nLastRow != 0 ? m_nLastRow : m_nPreRow;
    const int strike = StrikeColumn();
    std::lock_guard grid(m_pGrid->Lock());
    const int rows = m_pGrid->GetRowCount();
    const int columns = m_pGrid->GetColumnCount();
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c == strike) continue;
            const bool call = c < strike;
            // With the price in row 3, calls in rows 1 and 2 and puts from row 4 on get
            // kBelowCall, and the rest get kAboveCall. With no price row (0), all calls get
            // kAboveCall and all puts kBelowCall.
            const QRgb back = r == a ? kPriceRow : (r < a) == call ? kBelowCall : kAboveCall;
            m_pGrid->SetItemBkColour(r, c, back);
        }
    }
    if (a > 0 && a < rows) m_pGrid->SetItemBkColour(a, strike, kPriceRow);
    // Painted after the price row's mark, so when both fall on one row the strike cell shows the
    // settlement's colours.
    if (m_nPreRow > 0 && m_nPreRow < rows) {
        m_pGrid->SetItemBkColour(m_nPreRow, strike, kPreSettlementStrike);
        // Dark on its light shade in every look.
        m_pGrid->SetItemFgColour(m_nPreRow, strike, kPreSettlementText);
    }
}

// Takes one quote from the subscriber. One for the underlying renews the header and may move the
// price row; one for an option of the chain renews that option's book and cells. Both change the
// pressure, so both end in PostHeader, outside the mutex.
void CqxOptionMdView::OnMarketData(CTqxDepthMarketDataField* quote) {
    if (quote == nullptr || m_bClosing.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_ViewMutex);
        if (!m_sUnderlying.empty() && m_sUnderlying == quote->InstrumentID) {
            UpdateHeader(*quote);
            m_UnderlyingBook = {quote->BidVolume1, quote->AskVolume1};
            // The strike rows and the model take only a price: a broken one is none.
            m_dUnderlyingLast = QuotedPrice(quote->LastPrice);
            m_dUnderlyingPreSettlement = QuotedPrice(quote->PreSettlementPrice);
            UpdatePressure();
            std::lock_guard grid(m_pGrid->Lock());
            bool reshade = false;
            // The settlement row is looked for only until one is found, and is then kept until
            // another underlying is shown.
            if (m_nPreRow == 0) {
                m_nPreRow = NearestStrikeRow(m_dUnderlyingPreSettlement);
                reshade = m_nPreRow != 0;
            }
            const int row = NearestStrikeRow(m_dUnderlyingLast);
            if (row != m_nLastRow) {
                // ShadeRows does not reset strike cells, so the old one is cleared here. If it was
                // also the settlement's row, the reshading puts that mark back.
                if (m_nLastRow > 0 && m_nLastRow < m_pGrid->GetRowCount())
                    m_pGrid->SetItemBkColour(m_nLastRow, StrikeColumn(), m_StrikeColour);
                m_nLastRow = row;
                reshade = true;
            }
            // Shading touches every row, so it runs only when a marked row has changed, not for
            // each quote.
            if (reshade) ShadeRows();
        } else {
            const auto found = m_CodeOf.find(quote->InstrumentID);
            // A quote for an option outside the chain in view, such as a late one of the previous
            // chain, is dropped. The id map and the books are replaced together under this mutex,
            // so a code found here fits m_Books.
            if (found == m_CodeOf.end()) return;
            const int code = found->second;
            m_Books[static_cast<size_t>(code)] = {quote->BidVolume1, quote->AskVolume1};
            UpdatePressure();
            WriteCells(code, quote);
        }
    }
    PostHeader();
}

void CqxOptionMdView::PostHeader() {
    // One queued call at a time, and the header at most once a frame: the UI thread shows the
    // newest texts when it gets to them.
    if (m_bHeaderPosted.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The clock is invalid until the header is first shown, and then counts as a full
            // frame so that the first update is not delayed. During a wait m_bHeaderPosted stays
            // set, so further quotes change only m_Header and queue nothing.
            const qint64 since = m_HeaderClock.isValid() ? m_HeaderClock.elapsed() : kHeaderFrameMs;
            if (since >= kHeaderFrameMs) ShowHeaderNow();
            else m_HeaderTimer.start(static_cast<int>(kHeaderFrameMs - since));
        },
        Qt::QueuedConnection);
}

// Copies the texts under the mutex and sets the widgets after releasing it, so quotes do not wait
// for the labels. It may be called directly, ahead of a pending call.
void CqxOptionMdView::ShowHeaderNow() {
    AssertOnUiThread("CqxOptionMdView::ShowHeaderNow");
    // A direct call makes a waiting timer needless, and restarting the clock begins a new frame.
    m_HeaderTimer.stop();
    m_HeaderClock.start();
    // Cleared before the copy is taken, so a quote that changes the header after the copy can post
    // another call. Clearing it afterwards could lose that change until the next quote.
    m_bHeaderPosted.store(false, std::memory_order_release);
    THeader h;
    {
        std::lock_guard lock(m_ViewMutex);
        h = m_Header;
    }
    const auto set = [this](int id, const char* text) {
        QLabel* label = Static(id);
        const QString shown = QString::fromLatin1(text);
        if (label != nullptr && label->text() != shown) label->setText(shown);
    };
    set(1204, h.last);
    set(1205, h.change);
    set(1111, h.bid);
    set(1112, h.ask);
    set(1114, h.volume);
    set(1209, h.pressureBuy);
    set(1210, h.pressureSell);
    QLabel* change = Static(1205);
    QPalette palette = change->palette();
    // Setting a palette causes a repaint, so it is done only when the direction of the change has
    // given a new colour.
    if (palette.color(QPalette::WindowText).rgb() != h.changeColour) {
        palette.setColor(QPalette::WindowText, QColor(h.changeColour));
        change->setPalette(palette);
    }
    m_pBalance->SetRatio(h.balance);
    m_pPressure->SetRatio(h.pressure);
}

// Takes the mutex because quotes move the row from another thread. A result of 0 means that no
// strike is marked.
int CqxOptionMdView::LastPriceRow() {
    std::lock_guard lock(m_ViewMutex);
    return m_nLastRow;
}

int CqxOptionMdView::PreSettlementRow() {
    std::lock_guard lock(m_ViewMutex);
    return m_nPreRow;
}

int CqxOptionMdView::DaysToExpiry() {
    std::lock_guard lock(m_ViewMutex);
    return m_nDays;
}

TGreeksParam CqxOptionMdView::ActiveParams() {
    std::lock_guard lock(m_ViewMutex);
    // The active set can be negative before an underlying has chosen one, and then the first set
    // is used.
    return m_Params[static_cast<size_t>(std::max(m_nActiveSet, 0))];
}

// Gives the position in the exchange combo, counted from 1, or 0 when the option's exchange is not
// listed there.
int CqxOptionMdView::ExchangeIndexOf(const CTqxInstrumentField& option) const {
    const auto found = std::find(m_ExchangeCodes.begin(), m_ExchangeCodes.end(), std::string(option.ExchangeID));
    return found != m_ExchangeCodes.end() ? static_cast<int>(found - m_ExchangeCodes.begin()) + 1 : 0;
}

// Finds the clicked option under the mutex, then calls the hook after releasing it, so a hook may
// come back to the board without blocking on that lock. The title row, the strike column and a
// missing option do nothing.
void CqxOptionMdView::OnGridClicked(int row, int column) {
    AssertOnUiThread("CqxOptionMdView::OnGridClicked");
    CTqxInstrumentField* option = nullptr;
    bool rfq = false;
    unsigned char side = 255;
    {
        std::lock_guard lock(m_ViewMutex);
        const int strike = StrikeColumn();
        if (row < 1 || static_cast<size_t>(row) > m_Strikes.size() || column < 0 ||
            column >= m_pGrid->GetColumnCount() || column == strike)
            return;
        const bool put = column > strike;
        option = put ? m_Strikes[static_cast<size_t>(row - 1)].put : m_Strikes[static_cast<size_t>(row - 1)].call;
        if (option == nullptr) return;
        if (m_nTab == TAB_QUOTES) {
            if (column == strike - 1 || column == strike + 1) {
                rfq = true;
            } else {
                // The reverse of SideColumn for the quote tab: with seven kinds, put column 14
                // gives 0 and column 9 gives 5. Call columns are their own position.
                const int p = put ? 2 * static_cast<int>(m_Kinds.size()) - column : column;
                const unsigned kind = p >= 0 && static_cast<size_t>(p) < m_Kinds.size() ? m_Kinds[static_cast<size_t>(p)] : OPT_STRIKE;
                // The bid columns give 0, the ask columns 1, and the others 255 for no side. On
                // the risk tab side keeps its first value, also 255.
                side = kind == OPT_BID_VOLUME || kind == OPT_BID ? 0 : kind == OPT_ASK_VOLUME || kind == OPT_ASK ? 1 : 255;
            }
        }
    }
    if (rfq) {
        const int chosen = m_pExchange->currentIndex();
        // With "全部" selected the combo names no exchange, so it is worked out from the option.
        const int exchange = chosen > 0 ? chosen : ExchangeIndexOf(*option);
        if (m_Hooks.OpenRFQ) m_Hooks.OpenRFQ(option->DisplayID != nullptr ? option->DisplayID : option->InstrumentID, exchange);
        return;
    }
    if (m_Hooks.SelectOrderInstrument) m_Hooks.SelectOrderInstrument(side, option);
}

// Brings the registered board to the chain of the given instrument: an option leads to its
// underlying, another instrument to itself if it has a chain. The combos are moved from exchange
// to product to underlying, as a trader would do it. An instrument that leads to no listed chain
// leaves the board as it is.
void CqxOptionMdView::SelectUnderlying(const CTqxInstrumentField* instrument) {
    AssertOnUiThread("CqxOptionMdView::SelectUnderlying");
    CqxOptionMdView* board = g_pOptionBoardView.load();
    if (board == nullptr || instrument == nullptr || board->m_pStore == nullptr) return;
    std::string current;
    {
        std::lock_guard lock(board->m_ViewMutex);
        current = board->m_sUnderlying;
    }
    const char* own = instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
    if (current == own) return;
    std::string target;
    if (instrument->OptionsType != 0) {
        if (instrument->UnderlyingInstrID == nullptr) return;
        target = instrument->UnderlyingInstrID;
    } else {
        bool listed = false;
        board->m_pStore->ReadOptionChains(
            [&](const CSystemData::OptionChainMap& chains) { listed = chains.find(std::string_view(own)) != chains.end(); });
        if (!listed) return;
        target = own;
    }
    if (target == current) return;
    const CTqxInstrumentField* underlying = board->m_pStore->GetInstrument(target.c_str());
    // The exchange and product of the underlying decide which combo entries to pick; the given
    // instrument stands in when the underlying has no record.
    const CTqxInstrumentField& named = underlying != nullptr ? *underlying : *instrument;
    const QString exchangeName = FromGbk(board->m_pStore->GetExchangeName(named.ExchangeID));
    const int exchange = board->m_pExchange->findText(exchangeName);
    // A change of exchange resets the product to "all", so the target's product is then in the
    // list already. Only when the exchange stays does the product have to be changed.
    if (exchange >= 0 && exchange != board->m_pExchange->currentIndex()) {
        board->m_pExchange->setCurrentIndex(exchange);
        board->OnExchangeChanged();
    } else {
        const int product = board->m_pProduct->findText(FromGbk(named.ProductID));
        if (product >= 0 && product != board->m_pProduct->currentIndex()) {
            board->m_pProduct->setCurrentIndex(product);
            board->OnProductChanged();
        }
    }
    const int index = board->m_pUnderlying->findText(FromGbk(target));
    if (index < 0) return;
    // The refills above show the first underlying of their list. If that is the target, showing it
    // again would repeat the whole rebuild.
    bool shown = false;
    {
        std::lock_guard lock(board->m_ViewMutex);
        shown = board->m_sUnderlying == target;
    }
    if (shown) return;
    board->m_pUnderlying->setCurrentIndex(index);
    board->OnUnderlyingChanged();
}

// Builds the menu and returns it, opening it only when show is true. It deletes itself on closing;
// one that is not opened belongs to the board as its parent.
QMenu* CqxOptionMdView::OpenContextMenu(const QPoint& globalPos, bool show) {
    AssertOnUiThread("CqxOptionMdView::OpenContextMenu");
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add(ID_AUTO_FIT, QStringLiteral("自动调整列宽"));
    add(ID_COLUMN_SETTINGS, QStringLiteral("表格列设置"));
    if (show) menu->popup(globalPos);
    return menu;
}

void CqxOptionMdView::OnCommand(int id) {
    AssertOnUiThread("CqxOptionMdView::OnCommand");
    if (id == ID_AUTO_FIT) {
        AutoFit();
    } else if (id == ID_COLUMN_SETTINGS) {
        // The tab is copied so that the mutex is free while the dialog runs its own event loop.
        // Holding it would block quotes, and the header updates that the loop still delivers.
        int tab;
        {
            std::lock_guard lock(m_ViewMutex);
            tab = m_nTab;
        }
        CColSetDlg dialog(GridKindOf(tab), this);
        // With a main frame the dialog's notice comes back through it.
        if (dialog.exec() == QDialog::Accepted && g_pMainFrame.load() == nullptr) OnGridSettingsChanged(0, 0);
    }
}

void CqxOptionMdView::AutoFit() {
    m_pGrid->AutoSizeColumns();
    m_pGrid->viewport()->update();
}

// Reads the layout file again and refills the board. SaveWidths must not run first, because it
// would write the old layout over the file that BuildColumns is about to read.
LRESULT CqxOptionMdView::OnGridSettingsChanged(WPARAM, LPARAM) {
    {
        std::lock_guard lock(m_ViewMutex);
        BuildColumns();
    }
    OnUnderlyingChanged();
    return 0;
}

// Copies the widths on screen into the layout and stores it under the current tab's path. The
// caller holds the view mutex, and m_nTab must still be the tab whose columns are in the grid.
void CqxOptionMdView::SaveWidths() {
    // Each entry's width from its call-side column; the strike's from the strike column.
    const int count = static_cast<int>(m_Kinds.size());
    // Without kinds or with too few grid columns, the layout and the grid do not match, and a
    // saved width would belong to no column.
    if (count == 0 || m_pGrid->GetColumnCount() < StrikeColumn() + 1) return;
    int p = 0;
    for (auto& entry : m_Layout.left) {
        // One entry serves both sides, so a width changed only on a put column is not kept. With
        // seven kinds on the quote tab, positions 0 to 5 read columns 0 to 5, and the last reads
        // column 7.
        const int column = p + 1 < count ? p : StrikeColumn();
        entry.second->uWidth = static_cast<std::uint32_t>(m_pGrid->GetColumnWidth(column));
        ++p;
    }
    const std::string path = GetGridLayoutPath(GridKindOf(m_nTab));
    if (SaveToXml(m_Layout, path) != 0) LOG(ERROR) << "保存列宽度到文件(" << path << ")失败";
}
