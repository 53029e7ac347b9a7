/*
 * The part of the fixture that deals with the board's window: it writes the own list, opens a
 * board on the store and reads back what the grid shows. WriteOwnList has to come before OpenBoard
 * for the board to start from that list, and Login before both for the subscriptions to reach the
 * front.
 */
#include "BoardFixture.h"

#include <QAbstractItemModel>
#include <QColor>

#include "boards/qxTraderView.h"
#include "kernel/FTCPTids.h"
#include "settings/XmlStore.h"

namespace boardtest {

void CBoardFixture::WriteOwnList(const std::vector<std::string>& ids) {
    TInstrumentIDMap list;
    // The key is the size before the insert plus one, so three ids get 1, 2 and 3.
    for (const std::string& id : ids) list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(list.size() + 1), id));
    SaveToXml(list, CqxTraderView::kOwnListPath);
}

std::unique_ptr<CqxTraderView> CBoardFixture::OpenBoard() {
    auto board = std::make_unique<CqxTraderView>(nullptr, m_pStore);
    board->resize(1800, 500);
    board->show();
    board->OnInitialUpdate();
    board->Grid().FlushNow();
    // A quote pushed before the front took its subscription goes nowhere: the first board
    // subscribes one instrument a row (a board opened again finds them subscribed).
    const int rows = board->Grid().GetRowCount() - board->Grid().GetFixedRowCount();
    m_Front.WaitForHandled(TID_ReqSubQuot, static_cast<std::size_t>(rows));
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
    // A cell without a colour of its own gives 0, which differs from opaque black.
    return colour.isValid() ? colour.value<QColor>().rgb() : 0;
}

}  // namespace boardtest
