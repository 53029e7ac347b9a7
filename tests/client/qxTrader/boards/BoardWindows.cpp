#include "BoardFixture.h"

#include <QAbstractItemModel>
#include <QColor>

#include "boards/qxTraderView.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "settings/XmlStore.h"

namespace boardtest {

void CBoardFixture::WriteOwnList(const std::vector<std::string>& ids) {
    TInstrumentIDMap list;
    for (const std::string& id : ids) list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(list.size() + 1), id));
    SaveToXml(list, CqxTraderView::kOwnListPath);
}

std::unique_ptr<CqxTraderView> CBoardFixture::OpenBoard() {
    auto board = std::make_unique<CqxTraderView>(nullptr, m_pStore);
    board->resize(1800, 500);
    board->show();
    board->OnInitialUpdate();
    board->Grid().FlushNow();
    // The front sends an instrument's quotes once it has taken its subscription: one request
    // went out for each instrument subscribed so far.
    std::size_t subscribed = 0;
    {
        std::lock_guard<std::mutex> lock(m_pStore->m_SubscriptionLock);
        for (const auto& [id, count] : m_pStore->m_Subscriptions) subscribed += count > 0 ? 1 : 0;
    }
    if (subscribed > 0) m_Front.WaitForHandled(TID_ReqSubQuot, subscribed);
    return board;
}

QString CBoardFixture::Shown(CqxTraderView& board, int row, int column) {
    board.Grid().FlushNow();
    QAbstractItemModel* model = board.Grid().model();
    return model->index(row - 1, column).data(Qt::DisplayRole).toString();
}

QRgb CBoardFixture::ShownColour(CqxTraderView& board, int row, int column) {
    board.Grid().FlushNow();
    const QVariant colour = board.Grid().model()->index(row - 1, column).data(Qt::ForegroundRole);
    return colour.isValid() ? colour.value<QColor>().rgb() : 0;
}

}  // namespace boardtest
