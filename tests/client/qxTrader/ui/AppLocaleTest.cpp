// Qt's own texts read Chinese once the translations are installed: the standard buttons of a
// message box and of a button box.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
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

}  // namespace
