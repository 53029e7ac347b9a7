/*
 * Drives the default volume page of the options dialog: picking an exchange, product and
 * instrument, adding and deleting rows, and saving with OK. The fixture fills a store with five
 * instruments, passes it to the dialog through `windows` and resets the global volume table that
 * the page edits. Entries are made by Add(), then checked in the grid through Rows(), and in the
 * file through Reload() and the volume lookup. Reload() empties the globals first, so what is
 * found afterwards was read from the file.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>
#include <tuple>

#include "DialogTestSupport.h"
#include "core/ApiWrapper.h"
#include "core/CoreOwner.h"
#include "core/SystemData.h"
#include "settings/DefaultVolume.h"
#include "settingsdlg/DefaultVolumeSetting.h"
#include "settingsdlg/OptionDlg.h"
#include "ui/GbkText.h"

namespace {

constexpr const char* kUser = "8001";

class DefaultVolumeSettingGui : public DialogFolderTest {
  protected:
    void SetUp() override {
        DialogFolderTest::SetUp();
        // The table and the other default are globals that outlive a test, so each test starts by
        // resetting them.
        g_DefaultVolumes.clear();
        g_nOtherDefaultVolume = 1;
        owner.SetApis(nullptr, nullptr);
        store = owner.CreateStore();
        // The core names exchanges "3" and "1"; "Z" is none it knows.
        for (const auto& [id, exchangeId, product] : {std::tuple{"xx01", "Z", "xx"}, {"cu2402", "3", "cu"},
                                                      {"cu2401", "3", "cu"}, {"al2401", "3", "al"}, {"m2405", "1", "m"}}) {
            auto instrument = std::make_shared<CTqxInstrumentField>();
            // strcpy checks no length: an id added to the list above must fit its field together
            // with the terminating zero.
            std::strcpy(instrument->InstrumentID, id);
            std::strcpy(instrument->ExchangeID, exchangeId);
            std::strcpy(instrument->ProductID, product);
            instrument->PriceTick = 1;
            ASSERT_EQ(store->AddFutureInstrument(instrument), 0);
        }
        windows.store = store;
        windows.userId = kUser;
    }

    void Open() {
        // On a second call the new dialog is built before the old one is destroyed, and `page` is
        // renewed below because it pointed into the old one.
        dialog = std::make_unique<COptionDlg>(windows);
        dialog->ShowPage(COptionDlg::PAGE_DEFAULT_VOLUME);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The cast is unchecked and relies on this page number holding a CDefaultVolumeSetting.
        page = static_cast<CDefaultVolumeSetting*>(dialog->Page(COptionDlg::PAGE_DEFAULT_VOLUME));
    }
    template <class T>
    T* Find(const char* name) {
        return FindChild<T>(*dialog, name);
    }
    void Click(const char* name) { ClickButton(Find<QAbstractButton>(name)); }
    void Type(const char* name, const QString& text) { TypeInto(Find<QLineEdit>(name), text); }
    void Choose(const char* name, const QString& text) { ChooseByKeys(Find<QComboBox>(name), text); }
    // The order matters: the exchange decides which products are listed, and the product which
    // instruments, so choosing them in another order could look for a text that is not in the list
    // yet.
    void Add(const QString& exchange, const QString& product, const QString& instrument, const QString& volume) {
        Choose("exchange", exchange);
        Choose("product", product);
        Choose("instrument", instrument);
        Type("volume", volume);
        Click("add");
    }
    QStringList Rows() const {
        QStringList rows;
        CGridCtrl* grid = page->Grid();
        // Row 0 is the heading, so the entries start at row 1.
        for (int row = 1; row < grid->GetRowCount(); ++row)
            rows << grid->GetItemText(row, 0) + "/" + grid->GetItemText(row, 1) + "/" + grid->GetItemText(row, 2);
        return rows;
    }
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }
    // The file read back into a fresh table.
    void Reload() {
        g_DefaultVolumes.clear();
        // Zero is no volume the page accepts, so a load that leaves it unset shows up in the test.
        g_nOtherDefaultVolume = 0;
        ASSERT_EQ(LoadDefaultOrderVolume(kUser), 0);
    }

    // Declared before the dialog and so destroyed after it, as the dialog works on the store made
    // here.
    CCoreOwner owner;
    CSystemData* store = nullptr;
    TOptionWindows windows;
    std::unique_ptr<COptionDlg> dialog;
    CDefaultVolumeSetting* page = nullptr;
    CModalResponder modals;
};

TEST_F(DefaultVolumeSettingGui, OffersTheCoresExchangesProductsAndInstruments) {
    // Although xx01 is added first and cu2402 before cu2401, the lists follow al2401, cu2401,
    // cu2402, m2405, xx01. That puts the exchange of "al" first and the unknown one last.
    Open();
    // In the core's instrument order.
    EXPECT_EQ(Items(Find<QComboBox>("exchange")), (QStringList{"上海期货交易所", "大连商品交易所", "未知"}));
    // The first exchange and its first product are already chosen on opening, so all three lists
    // are filled without a click.
    EXPECT_EQ(Items(Find<QComboBox>("product")), (QStringList{"al", "cu"}));
    EXPECT_EQ(Items(Find<QComboBox>("instrument")), (QStringList{"全部", "al2401"}));
    Choose("exchange", "未知");
    EXPECT_EQ(Items(Find<QComboBox>("product")), QStringList{"xx"});
    Choose("exchange", "上海期货交易所");
    Choose("product", "cu");
    EXPECT_EQ(Items(Find<QComboBox>("instrument")), (QStringList{"全部", "cu2401", "cu2402"}));
    // A newly chosen product starts on the entry that stands for all its instruments.
    EXPECT_EQ(Find<QComboBox>("instrument")->currentText(), "全部");
}

TEST_F(DefaultVolumeSettingGui, AddedVolumesAreSavedAndLookedUp) {
    Open();
    Add("上海期货交易所", "cu", "全部", "5");
    Add("上海期货交易所", "cu", "cu2402", "2");
    Type("otherVolume", "3");
    EXPECT_EQ(Rows(), (QStringList{"cu/全部/5", "cu/cu2402/2"}));
    Click("ok");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(modals.boxes.isEmpty()) << modals.boxes.join('|').toStdString();
    Reload();
    EXPECT_EQ(g_nOtherDefaultVolume, 3);
    // The lookup goes from the narrow entry to the wide one: cu2402 has its own 2, cu2401 falls
    // back to the 5 of its product, and al2401, with no entry at all, gets the other default of 3.
    EXPECT_EQ(GetDefaultOrderVolume("cu", "cu2402"), 2);
    EXPECT_EQ(GetDefaultOrderVolume("cu", "cu2401"), 5);
    EXPECT_EQ(GetDefaultOrderVolume("al", "al2401"), 3);

    // The page shows the saved table again.
    Open();
    // Before the save the rows stood in the order of adding; rebuilt from the table, the
    // instrument comes before the row for the whole product.
    EXPECT_EQ(Rows(), (QStringList{"cu/cu2402/2", "cu/全部/5"}));
    EXPECT_EQ(Find<QLineEdit>("otherVolume")->text(), "3");
}

TEST_F(DefaultVolumeSettingGui, RefusesBadVolumesAndASecondEntry) {
    Open();
    // The 0 is refused with the first message and the 4 is accepted. The 6 then meets the existing
    // entry and is refused with the second message, so the row keeps 4.
    Add("上海期货交易所", "al", "al2401", "0");
    Add("上海期货交易所", "al", "al2401", "4");
    Add("上海期货交易所", "al", "al2401", "6");
    EXPECT_EQ(modals.boxes, (QStringList{"手数必须为正整数！", "所选合约已设置，请删除后再添加！"}));
    EXPECT_EQ(Rows(), QStringList{"al/al2401/4"});

    modals.boxes.clear();
    Type("otherVolume", "-2");
    Click("ok");
    EXPECT_EQ(modals.boxes, QStringList{"其它合约手数必须为正整数！"});
    EXPECT_TRUE(dialog->isVisible());
    // The bad other volume stops OK before anything is written or taken over: no file appears, and
    // the global keeps the 1 from SetUp().
    EXPECT_FALSE(FileExists(GetDefaultVolumePath(kUser)));
    EXPECT_EQ(g_nOtherDefaultVolume, 1);
}

TEST_F(DefaultVolumeSettingGui, DeletingTheProductRowLeavesTheInstrumentsOnTheOtherDefault) {
    Open();
    Add("上海期货交易所", "cu", "全部", "5");
    Add("上海期货交易所", "cu", "cu2401", "2");
    modals.boxAnswer = QMessageBox::No;
    // Row 1 is the first entry below the heading, here the one for the whole product.
    ClickGridCell(*page->Grid(), 1, 1);
    Click("delete");
    EXPECT_EQ(modals.boxes, QStringList{"确定删除所选行？"});
    EXPECT_EQ(Rows().size(), 2);

    modals.boxAnswer = QMessageBox::Yes;
    ClickGridCell(*page->Grid(), 1, 1);
    Click("delete");
    EXPECT_EQ(Rows(), QStringList{"cu/cu2401/2"});
    // The product's entry stays in the table with volume 0 because cu2401 still hangs on it. A
    // volume of 0 counts as none, so cu2402 falls through to the other default of 1.
    EXPECT_EQ(g_DefaultVolumes.at("cu").volume, 0);
    EXPECT_EQ(GetDefaultOrderVolume("cu", "cu2402"), 1);

    // The instrument has moved up to row 1; deleting it takes away the last volume of "cu", and
    // the product's entry goes with it.
    ClickGridCell(*page->Grid(), 1, 1);
    Click("delete");
    EXPECT_TRUE(g_DefaultVolumes.empty());
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(DefaultVolumeSettingGui, AFailedSaveIsReportedAndTheFileStays) {
    Open();
    Add("上海期货交易所", "cu", "cu2401", "2");
    // This first save creates the file whose contents the failed save below must leave alone.
    Click("ok");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const std::string path = GetDefaultVolumePath(kUser);
    const std::string before = ReadFile(path);

    Open();
    Add("上海期货交易所", "al", "al2401", "7");
    {
        CSaveFault fault(SaveFault::WriteFails, path, before);
        Click("ok");
    }
    EXPECT_EQ(modals.boxes, QStringList{"默认下单量保存失败，文件未改动！"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ReadFile(path), before);
}

}  // namespace
