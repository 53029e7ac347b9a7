// "移动止盈止损": what the dialog shows for an instrument, its arrows, the refused holding kind,
// the three checks with their focus, and the parameter the store files on OK.

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "DialogTestSupport.h"
#include "core/SystemData.h"
#include "trading/StopProfitDlg.h"
#include "trading/UpDownCtrl.h"

namespace {

// N is deduced from the array, so the bound matches the field and a plain pointer does not
// compile. Longer text is cut to N-1 characters and still gets its terminator.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Each test gets its own store with three instruments and no parameter. The dialogs take the store
// as a raw pointer, so they live inside the test body and are gone before TearDown releases it.
class StopProfitDlgGui : public DialogFolderTest {
  protected:
    void SetUp() override {
        DialogFolderTest::SetUp();
        m_Store = std::make_unique<CSystemData>();
        // The ids go in unsorted (rb, cu, ag), so a list that shows ag2706 first and rb2705 last
        // proves the order comes from the id and not from insertion.
        for (const char* id : {"rb2705", "cu2702", "ag2706"}) {
            auto instrument = std::make_shared<CTqxInstrumentField>();
            Set(instrument->InstrumentID, id);
            Set(instrument->ExchangeID, "3");
            Set(instrument->ProductID, "x");
            instrument->PriceTick = 1;
            m_Store->AddFutureInstrument(instrument);
        }
    }
    void TearDown() override {
        m_Store.reset();
        DialogFolderTest::TearDown();
    }

    // Files a parameter straight into the store, past the dialog. The running state is set by a
    // second call that looks the parameter up by id, so it has to come after the filing. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void FileParam(const char* id, int fixed, bool running) {
        auto p = std::make_shared<TStopProfitParam>();
        Set(p->InstrumentID, id);
        p->FixedTick = fixed;
        // With the fixed distance of 5 used by the callers the four figures are 5, 3, 4 and 1, all
        // different, so two edits wired to each other's field would show.
        p->MoveTick = 3;
        p->StopTick = 4;
        p->SendTick = 1;
        // The two price codes differ for the same reason: trigger code 2 is expected as "对价" in
        // combo1073, order code 1 as "挂价" in combo1070.
        p->TrigerPriceType = 2;
        p->OrderPriceType = 1;
        m_Store->SetStopProfitParam(p);
        ASSERT_EQ(m_Store->SetStopProfitParamRunning(id, running), 0);
    }

    // The edits are filled from top to bottom and the slippage comes last, which leaves the focus
    // in edit1153. The focus check of the OK test relies on that order.
    static void Fill(CStopProfitDlg& dialog, const char* fixed, const char* move, const char* stop,
                     const char* send) {
        TypeInto(FindChild<QLineEdit>(dialog, "edit1150"), QString::fromLatin1(fixed));
        TypeInto(FindChild<QLineEdit>(dialog, "edit1151"), QString::fromLatin1(move));
        TypeInto(FindChild<QLineEdit>(dialog, "edit1152"), QString::fromLatin1(stop));
        TypeInto(FindChild<QLineEdit>(dialog, "edit1153"), QString::fromLatin1(send));
    }

    // Reads either kind of control by name: a line edit gives its text, and a name that matches no
    // line edit is looked up as a combo box and gives its current entry.
    static QString Text(CStopProfitDlg& dialog, const char* name) {
        if (auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
        return FindChild<QComboBox>(dialog, name)->currentText();
    }

    std::unique_ptr<CSystemData> m_Store;
};

TEST_F(StopProfitDlgGui, ShowsTheStoresInstrumentsAndTheChosenOnesParameter) {
    {
        // None given: the store's first instrument, every edit 0 and every list at its first entry.
        CStopProfitDlg dialog(QString(), nullptr, m_Store.get());
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("移动止盈止损"));
        auto* instruments = FindChild<QComboBox>(dialog, "combo1074");
        ASSERT_EQ(instruments->count(), 3);
        // The store keeps its instruments by id.
        EXPECT_EQ(instruments->itemText(0), QStringLiteral("ag2706"));
        EXPECT_EQ(instruments->itemText(2), QStringLiteral("rb2705"));
        // An empty id given to the constructor does not stay empty: the dialog reports the
        // instrument it fell back to.
        EXPECT_EQ(dialog.InstrumentID(), QStringLiteral("ag2706"));
        EXPECT_EQ(Text(dialog, "combo1074"), QStringLiteral("ag2706"));
        for (const char* edit : {"edit1150", "edit1151", "edit1152", "edit1153"})
            EXPECT_EQ(Text(dialog, edit), QStringLiteral("0")) << edit;
        EXPECT_EQ(Text(dialog, "combo1071"), QStringLiteral("开仓止盈止损"));
        EXPECT_EQ(Text(dialog, "combo1072"), QStringLiteral("成交均价"));
        EXPECT_FALSE(FindChild<QComboBox>(dialog, "combo1072")->isEnabled());
        EXPECT_EQ(Text(dialog, "combo1073"), QStringLiteral("最新价"));
        EXPECT_EQ(Text(dialog, "combo1070"), QStringLiteral("最新价"));
        EXPECT_TRUE(CutTexts(dialog).isEmpty()) << CutTexts(dialog).join(',').toStdString();
        GrabWhenAsked(dialog, QStringLiteral("stop-profit-dialog"));
    }
    // The parameter has to be in the store before the dialog is built and shown, as the dialog is
    // expected to open with these figures instead of zeros.
    FileParam("cu2702", 5, false);
    CStopProfitDlg dialog(QStringLiteral("cu2702"), nullptr, m_Store.get());
    dialog.show();
    EXPECT_EQ(Text(dialog, "combo1074"), QStringLiteral("cu2702"));
    EXPECT_EQ(Text(dialog, "edit1150"), QStringLiteral("5"));
    EXPECT_EQ(Text(dialog, "edit1151"), QStringLiteral("3"));
    EXPECT_EQ(Text(dialog, "edit1152"), QStringLiteral("4"));
    EXPECT_EQ(Text(dialog, "edit1153"), QStringLiteral("1"));
    EXPECT_EQ(Text(dialog, "combo1073"), QStringLiteral("对价"));
    EXPECT_EQ(Text(dialog, "combo1070"), QStringLiteral("挂价"));
    GrabWhenAsked(dialog, QStringLiteral("stop-profit-dialog-cu2702"));
}

TEST_F(StopProfitDlgGui, EachArrowStepsItsEditByOneAndTheDownArrowStopsAtZero) {
    CStopProfitDlg dialog(QStringLiteral("rb2705"), nullptr, m_Store.get());
    dialog.show();
    // Ties each arrow pair to the edit it should move. Every edit starts at 0 because rb2705 has
    // no parameter, so the same sequence holds for all four.
    const struct {
        const char* Spin;
        const char* Edit;
    } pairs[] = {{"spin1096", "edit1150"}, {"spin1098", "edit1151"}, {"spin1092", "edit1152"}, {"spin1105", "edit1153"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.Spin);
        auto* spin = FindChild<CUpDownCtrl>(dialog, pair.Spin);
        // Down comes first, while the edit holds 0, to hit the lower bound: it stays 0 and does
        // not become -1. Two ups then give 2 and one down gives 1, so the refused step was not
        // remembered either.
        spin->DownButton()->click();
        EXPECT_EQ(Text(dialog, pair.Edit), QStringLiteral("0"));
        spin->UpButton()->click();
        spin->UpButton()->click();
        EXPECT_EQ(Text(dialog, pair.Edit), QStringLiteral("2"));
        spin->DownButton()->click();
        EXPECT_EQ(Text(dialog, pair.Edit), QStringLiteral("1"));
    }
    // Only digits reach an edit.
    TypeInto(FindChild<QLineEdit>(dialog, "edit1150"), QStringLiteral("-7x"));
    // The minus sign and the letter are dropped key by key and the digit between them stays. The 1
    // left by the arrows is replaced, as the result is 7 and not 17.
    EXPECT_EQ(Text(dialog, "edit1150"), QStringLiteral("7"));
}

TEST_F(StopProfitDlgGui, TheHoldingKindIsRefusedAndTheTriggerPriceKindFollowsTheKind) {
    // The responder has to exist before the key press, because the modal box opens and is answered
    // inside that call. Its text is therefore already in the list on the next line.
    CModalResponder responder;
    CStopProfitDlg dialog(QStringLiteral("rb2705"), nullptr, m_Store.get());
    dialog.show();
    // Figures other than 0, so that a refusal which reset the dialog to its defaults would be
    // noticed below.
    Fill(dialog, "6", "2", "3", "1");
    auto* kind = FindChild<QComboBox>(dialog, "combo1071");
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);  // to "持仓止盈止损"
    EXPECT_EQ(responder.boxes, QStringList{QStringLiteral("暂不支持持仓移动止盈止损！")});
    EXPECT_EQ(Text(dialog, "combo1071"), QStringLiteral("开仓止盈止损"));
    // The price kind has to match the restored kind again, not the refused one.
    EXPECT_EQ(Text(dialog, "combo1072"), QStringLiteral("成交均价"));
    // The values typed before stay.
    EXPECT_EQ(Text(dialog, "edit1150"), QStringLiteral("6"));
    EXPECT_EQ(Text(dialog, "edit1153"), QStringLiteral("1"));
}

// The checks in their order: each refusal names the first distance not above 0 and puts the
// focus there; the slippage may be 0.
TEST_F(StopProfitDlgGui, OkChecksTheDistancesInOrderAndKeepsTheDialogOpen) {
    // The rows walk through the checks. With 0, 0, 0 only the first distance is named, an empty
    // edit counts as 0, and each later row makes the earlier distances valid to reach the next
    // check.
    const struct {
        const char* Fixed;
        const char* Move;
        const char* Stop;
        const char* Box;
        const char* Focus;
    } cases[] = {
        {"0", "0", "0", "固定止盈点位必须大于0！", "edit1150"},
        {"", "3", "4", "固定止盈点位必须大于0！", "edit1150"},
        {"5", "0", "0", "移动止盈点位必须大于0！", "edit1151"},
        {"5", "3", "0", "固定止损点位必须大于0！", "edit1152"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Fixed) + "," + c.Move + "," + c.Stop);
        // A new responder and dialog for each row, so the list holds exactly the box of this row
        // and the focus starts from a known place.
        CModalResponder responder;
        CStopProfitDlg dialog(QStringLiteral("rb2705"), nullptr, m_Store.get());
        dialog.show();
        Fill(dialog, c.Fixed, c.Move, c.Stop, "0");  // the focus ends in the slippage
        FindChild<QPushButton>(dialog, "button1")->click();
        EXPECT_EQ(responder.boxes, QStringList{QString::fromUtf8(c.Box)});
        // Fill left the focus in edit1153, so finding it in the named edit shows that the refusal
        // moved it.
        EXPECT_EQ(dialog.focusWidget(), FindChild<QLineEdit>(dialog, c.Focus));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A refused OK files nothing. The store is shared by all rows, so a parameter filed by an
        // earlier one would fail here too.
        EXPECT_EQ(m_Store->GetStopProfitParam("rb2705"), nullptr);
    }
}

TEST_F(StopProfitDlgGui, OkFilesANewParameterRunningAndAChangedOneKeepsItsState) {
    // cu2702 is already filed and stopped while ag2706 has no parameter, which gives the two paths
    // of OK: changing an entry and adding one.
    FileParam("cu2702", 5, false);
    const struct {
        const char* Instrument;
        bool Running;
    } cases[] = {{"ag2706", true}, {"cu2702", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Instrument);
        CModalResponder responder;
        CStopProfitDlg dialog(QString::fromLatin1(c.Instrument), nullptr, m_Store.get());
        dialog.show();
        // For cu2702 these differ from the filed 5, 3, 4 and 1 in every place, so a field that OK
        // forgot to write would keep its old value and fail.
        Fill(dialog, "8", "2", "6", "0");
        // The price choices are the reverse of those in FileParam: the trigger goes from 2 to 1
        // and the order price from 1 to 2.
        ChooseByKeys(FindChild<QComboBox>(dialog, "combo1073"), QStringLiteral("挂价"));
        ChooseByKeys(FindChild<QComboBox>(dialog, "combo1070"), QStringLiteral("对价"));
        FindChild<QPushButton>(dialog, "button1")->click();
        EXPECT_TRUE(responder.boxes.isEmpty()) << responder.boxes.join(',').toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        const std::shared_ptr<TStopProfitParam> p = m_Store->GetStopProfitParam(c.Instrument);
        ASSERT_NE(p, nullptr);
        // Running is compared as a flag, so any value other than 0 counts as running. The new
        // ag2706 starts running and the stopped cu2702 is not restarted by the edit.
        EXPECT_EQ(p->Running != 0, c.Running);
        EXPECT_EQ(p->FixedTick, 8);
        EXPECT_EQ(p->MoveTick, 2);
        EXPECT_EQ(p->StopTick, 6);
        EXPECT_EQ(p->SendTick, 0);
        EXPECT_EQ(p->TrigerPriceType, 1);
        EXPECT_EQ(p->OrderPriceType, 2);
        // Both kinds were left at their first entry, which is stored as 0.
        EXPECT_EQ(p->StopProfitType, 0);
        EXPECT_EQ(p->StopProfitPriceType, 0);
    }
    // One entry for each instrument: the change to cu2702 replaced its parameter instead of adding
    // a second.
    EXPECT_EQ(m_Store->GetStopProfitParams().size(), 2u);
}

}  // namespace
