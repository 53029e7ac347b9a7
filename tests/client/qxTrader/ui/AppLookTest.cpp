// The application's look: its colours reach every window, open or new, and widgets of the same
// palette share it, so the style's pixmap cache (keyed by the palette) does not fill anew for
// each new box.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/AppLook.h"

namespace {

// Each of the five colours differs from its counterpart in kLight, so a colour left over from the
// other look cannot pass for the expected one.
const TLookColours kDark{qRgb(53, 53, 53), qRgb(35, 35, 35), qRgb(230, 230, 230), qRgb(64, 64, 64),
                         qRgb(42, 130, 218)};
const TLookColours kLight{qRgb(227, 239, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(196, 218, 250),
                          qRgb(255, 192, 111)};

// The order pane's question, shown and painted as a trader sees it.
std::unique_ptr<QMessageBox> QuestionBox() {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("确认"),
                                             QStringLiteral("无持仓可平,是否要开仓？"),
                                             QMessageBox::Yes | QMessageBox::No);
    // show() polishes the box with the current style and grab() renders it at once, without a turn
    // of the event loop, so the box has really been drawn when the caller compares palettes or
    // pixels.
    box->show();
    box->grab();
    return box;
}

// The look belongs to the application, not to a test, so each test has to hand it back. gtest
// calls TearDown before it destroys the fixture's members, which means m_App is still there when
// the look is reset.
class AppLookGui : public ::testing::Test {
protected:
    // The suite's other windows keep the style's own palette.
    void TearDown() override { ApplyApplicationLook(QStringLiteral("Fusion"), nullptr); }

    // Writes a picture only when the environment names a folder that exists or can be made. The
    // result of save() is not looked at, so a picture that cannot be written never fails a test.
    static void Shoot(QWidget& widget, const char* name) {
        const QString folder = qEnvironmentVariable("QX_SCREENSHOT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

    TTestAppGuard m_App;
};

// Palette cache keys of a window and of every widget in it.
std::vector<qint64> KeysOf(const QWidget& window) {
    // The window's own key comes first, then its descendants in findChildren order. Two windows
    // built by the same steps list their widgets in the same order, so the vectors can be compared
    // position by position. Palettes with equal colours but separate data have different keys,
    // which makes this stricter than comparing colours.
    std::vector<qint64> keys{window.palette().cacheKey()};
    for (const QWidget* child : window.findChildren<QWidget*>()) keys.push_back(child->palette().cacheKey());
    return keys;
}

// A dialog shaped as the parked-order one: a style sheet of its own over its kinds.
std::unique_ptr<QWidget> SheetedDialog() {
    auto dialog = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(dialog.get());
    for (const char* kind : {"预埋(本地), 手动触发", "条件(本地), 当行情满足以下条件时"})
        layout->addWidget(new QRadioButton(QString::fromUtf8(kind), dialog.get()));
    layout->addWidget(new QComboBox(dialog.get()));
    layout->addWidget(new QPushButton(QStringLiteral("确定"), dialog.get()));
    // The sheet is set after the children exist, so it restyles widgets that already had a
    // palette. The dialog is their parent, and deleting it through the unique_ptr frees them too.
    dialog->setStyleSheet(QStringLiteral("QRadioButton:checked { background-color: rgb(255,255,0); }"));
    dialog->show();
    dialog->grab();
    return dialog;
}

// Under each look, two windows of a kind are made in turn and must end up with the same palette
// keys throughout. A widget given a private copy of the palette would show a new key in the second
// window.
TEST_F(AppLookGui, WindowsMadeOneAfterTheOtherShareTheirPalettes) {
    const struct {
        const char* name;
        const char* style;
        const TLookColours* colours;
    } looks[] = {
        {"dark", "Fusion", &kDark},
        {"light", "Fusion", &kLight},
        {"own", "Fusion", nullptr},
        {"windows", "Windows", &kLight},
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        {"question box", [] { return std::unique_ptr<QWidget>(QuestionBox()); }},
        {"dialog with a style sheet", SheetedDialog},
    };
    for (const auto& look : looks) {
        ApplyApplicationLook(QString::fromLatin1(look.style), look.colours);
        for (const auto& window : windows) {
            SCOPED_TRACE(std::string(look.name) + ", " + window.name);
            std::vector<qint64> first;
            {
                // The inner block destroys the first window before the second is made. Matching
                // keys must therefore come from a palette that outlives the window, not from one
                // it happened to own.
                const auto made = window.make();
                first = KeysOf(*made);
                // A look without colours uses the style's own palette, so there is no listed
                // colour to compare with.
                if (look.colours != nullptr) EXPECT_EQ(made->palette().color(QPalette::Window).rgb(), look.colours->window);
            }
            EXPECT_EQ(KeysOf(*window.make()), first);
        }
    }
}

TEST_F(AppLookGui, AChangeOfLookReachesOpenAndNewWindows) {
    ApplyApplicationLook(QStringLiteral("Fusion"), &kLight);
    QWidget open;
    auto* ownText = new QLabel(QStringLiteral("涨"), &open);
    // Only WindowText is set on this copy. Qt remembers which roles a widget sets itself and lets
    // the others follow the application, which is what the checks on ownText rely on.
    QPalette red = ownText->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ownText->setPalette(red);
    auto* sheeted = new QLabel(QStringLiteral("合约"), &open);
    sheeted->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    open.show();
    const auto box = QuestionBox();

    // The expected colours of the "own palette" row come from a Fusion style made just for this,
    // so they do not depend on the look in force. The palette is a copy and outlives the temporary
    // style.
    const QPalette fusion = std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")))->standardPalette();
    const struct {
        const char* name;
        const char* style;  // unknown: the style stays and only the colours change
        const TLookColours* colours;
        QRgb window;
        QRgb text;
    } changes[] = {
        {"dark", "Fusion", &kDark, kDark.window, kDark.text},
        {"light, style kept", "no such style", &kLight, kLight.window, kLight.text},
        {"dark, style kept", "", &kDark, kDark.window, kDark.text},
        {"own palette", "Fusion", nullptr, fusion.color(QPalette::Window).rgb(), fusion.color(QPalette::WindowText).rgb()},
        {"windows", "Windows", &kDark, kDark.window, kDark.text},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        ApplyApplicationLook(QString::fromLatin1(change.style), change.colours);
        // Made after the change, this label covers new windows; the other three in the list below
        // were created before the first change and must be updated in place.
        QLabel made(QStringLiteral("新"));
        for (const QWidget* widget : std::initializer_list<const QWidget*>{&open, sheeted, box.get(), &made}) {
            EXPECT_EQ(widget->palette().color(QPalette::Window).rgb(), change.window) << widget->metaObject()->className();
            EXPECT_EQ(widget->palette().color(QPalette::WindowText).rgb(), change.text) << widget->metaObject()->className();
        }
        // A colour of the widget's own stays; the rest follows the look.
        EXPECT_EQ(ownText->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(ownText->palette().color(QPalette::Window).rgb(), change.window);
        if (change.colours != nullptr) {
            EXPECT_EQ(QApplication::palette().color(QPalette::Base).rgb(), change.colours->base);
            EXPECT_EQ(QApplication::palette().color(QPalette::Highlight).rgb(), change.colours->highlight);
        }
    }
}

TEST_F(AppLookGui, TheQuestionBoxInTheDarkAndTheLightLook) {
    // Pixels are checked here besides palettes: a box could hold the right palette and still be
    // painted with the colours of the look before it.
    for (const auto& [name, colours] : {std::pair{"question_box_dark", &kDark}, std::pair{"question_box_light", &kLight}}) {
        SCOPED_TRACE(name);
        ApplyApplicationLook(QStringLiteral("Fusion"), colours);
        const auto box = QuestionBox();
        const QImage shot = box->grab().toImage();
        // The ground is the look's window colour.
        EXPECT_EQ(shot.pixel(2, 2) & 0xffffff, colours->window & 0xffffff);
        Shoot(*box, name);
    }
}

}  // namespace
