// The own-list dialog: picking, removing and ordering rows, the exchange filter, and what OK
// saves (blank rows keep their place).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTest>

#include "BoardFixture.h"
#include "boards/InstrumentDlg.h"
#include "settings/XmlStore.h"
#include "ui/GridCtrl.h"

namespace {

// Builds the numbered map the dialog takes and saves, with keys counting from 1 in the order
// given, so that whole lists can be compared with ==.
TInstrumentIDMap List(std::initializer_list<const char*> ids) {
    TInstrumentIDMap list;
    for (const char* id : ids) list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(list.size() + 1), id));
    return list;
}

class InstrumentDlgGui : public ::testing::Test, protected boardtest::CBoardFixture {
  protected:
    // Column `column` of the own grid, rows 1 to the last.
    static std::vector<std::string> Own(CInstrumentDlg& dialog, int column) {
        // Grid row 0 is the heading, so a list without entries gives an empty vector.
        std::vector<std::string> texts;
        for (int r = 1; r < dialog.OwnGrid().GetRowCount(); ++r)
            texts.push_back(dialog.OwnGrid().GetItemText(r, column).toStdString());
        return texts;
    }
    // Selects grid rows `first` to `last` over columns 0 to 2. Model rows count from 0 without the
    // heading, hence the - 1. The current cell is moved with NoUpdate, because a plain move would
    // replace the selection just made.
    static void SelectOwn(CInstrumentDlg& dialog, int first, int last) {
        CGridCtrl& grid = dialog.OwnGrid();
        grid.clearSelection();
        const QItemSelection range(grid.model()->index(first - 1, 0), grid.model()->index(last - 1, 2));
        grid.selectionModel()->select(range, QItemSelectionModel::Select);
        grid.selectionModel()->setCurrentIndex(grid.model()->index(first - 1, 0), QItemSelectionModel::NoUpdate);
    }
    // With no current cell the model row is -1, so this gives 0.
    static int CurrentOwnRow(CInstrumentDlg& dialog) { return dialog.OwnGrid().currentIndex().row() + 1; }
};

TEST_F(InstrumentDlgGui, RemovingAndMovingRowsKeepsTheNumbersInOrder) {
    CInstrumentDlg dialog(List({"cu2702", "au2706", "IF2703", "m2705", "SR705"}), m_pStore);
    dialog.show();
    SelectOwn(dialog, 2, 3);
    dialog.OnRemove();
    EXPECT_EQ(Own(dialog, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Own(dialog, 1), (std::vector<std::string>{"cu2702", "m2705", "SR705"}));
    // Rows 2 and 3 went, and the current row is now the one that moved up into their place, m2705.
    // OnUp below works from there.
    EXPECT_EQ(CurrentOwnRow(dialog), 2);

    dialog.OnUp();  // row 2 up: codes and names swap, numbers stay
    EXPECT_EQ(Own(dialog, 1), (std::vector<std::string>{"m2705", "cu2702", "SR705"}));
    EXPECT_EQ(Own(dialog, 2)[0], "豆粕2705");
    EXPECT_EQ(Own(dialog, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(CurrentOwnRow(dialog), 1);
    dialog.OnUp();  // nothing above row 1
    EXPECT_EQ(Own(dialog, 1)[0], "m2705");
    SelectOwn(dialog, 3, 3);
    dialog.OnDown();  // nothing below the last row
    EXPECT_EQ(Own(dialog, 1)[2], "SR705");
    SelectOwn(dialog, 2, 2);
    dialog.OnDown();
    EXPECT_EQ(Own(dialog, 1), (std::vector<std::string>{"m2705", "SR705", "cu2702"}));
    EXPECT_EQ(CurrentOwnRow(dialog), 3);
}

TEST_F(InstrumentDlgGui, AddingTakesEachInstrumentOnceAndTheFilterLimitsAddAll) {
    CInstrumentDlg dialog(List({"au2706"}), m_pStore);
    dialog.show();
    // "上海期货交易所" lists cu2702 and au2706; au2706 is on the list already.
    const int shfe = dialog.ExchangeBox().findText(QStringLiteral("上海期货交易所"));
    // findText gives -1 for a missing text and index 0 is the entry for all exchanges, so a real
    // exchange must be above 0.
    ASSERT_GT(shfe, 0);
    dialog.ExchangeBox().setCurrentIndex(shfe);
    // The heading and two instruments.
    EXPECT_EQ(dialog.AllGrid().GetRowCount(), 3);
    dialog.OnAddAll();
    EXPECT_EQ(Own(dialog, 1), (std::vector<std::string>{"au2706", "cu2702"}));
    // Both rows are selected although both are on the own list by now, so OnAdd must leave the
    // list at two entries.
    dialog.AllGrid().selectAll();
    dialog.OnAdd();
    EXPECT_EQ(Own(dialog, 1).size(), 2u);

    dialog.ExchangeBox().setCurrentIndex(0);  // "全部"
    EXPECT_EQ(dialog.AllGrid().GetRowCount(), static_cast<int>(boardtest::kInstruments.size()) + 1);
    dialog.OnRemoveAll();
    EXPECT_EQ(dialog.OwnGrid().GetRowCount(), 1);
}

TEST_F(InstrumentDlgGui, OkSavesTheListAndBlankRowsKeepTheirPlace) {
    CInstrumentDlg dialog(List({"cu2702", "?2", "au2706"}), m_pStore);
    dialog.show();
    ASSERT_EQ(dialog.OwnGrid().GetRowCount(), 4);
    // The entry "?2" stands for a blank row: it is shown as empty text, yet it takes up number 2,
    // so au2706 stays third.
    EXPECT_EQ(Own(dialog, 1), (std::vector<std::string>{"cu2702", "", "au2706"}));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TInstrumentIDMap saved;
    // Reads the file back instead of trusting the dialog's own list; the two are compared
    // afterwards.
    ASSERT_EQ(LoadFromXml(saved, "customize/Instrument.xml"), 0);
    EXPECT_TRUE(saved == List({"cu2702", "?2", "au2706"}));
    EXPECT_TRUE(dialog.List() == saved);
}

}  // namespace
