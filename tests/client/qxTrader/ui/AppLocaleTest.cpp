// Qt's own texts read Chinese once the translations are installed: the standard buttons of a
// message box and of a button box.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "UiTestSupport.h"
#include "ui/AppLocale.h"

namespace {

TEST(AppLocaleGui, QtsStandardButtonsReadChinese) {
    TTestAppGuard app;
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's translations are installed by scripts/setup-deps";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("取消"));
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Yes);
    EXPECT_FALSE(buttons.button(QDialogButtonBox::Save)->text().contains(QStringLiteral("Save")));
    EXPECT_FALSE(buttons.button(QDialogButtonBox::Yes)->text().contains(QStringLiteral("Yes")));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// The settings' face names draw with a CJK face, not a Latin fallback.
TEST(AppLocaleGui, TheSettingsFaceNamesDrawWithACjkFace) {
    TTestAppGuard app;
    InstallFontSubstitutions();
    for (const char* face : {"宋体", "黑体", "微软雅黑"}) {
        const QFontInfo drawn(QFont(QString::fromUtf8(face), 12));
        EXPECT_TRUE(drawn.family().contains(QStringLiteral("CJK"))) << face << " draws as " << drawn.family().toStdString();
    }
}

}  // namespace
