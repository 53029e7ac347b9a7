#pragma once
// The terminal's own settings kept in a test's folder and emptied, with the "customize" folder
// beside them, as a frame finds them at its first start.

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <filesystem>

namespace qxtest {

inline void UseFreshSettingsIn(const std::filesystem::path& folder) {
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("qxTrader"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
    QSettings().clear();
    std::filesystem::create_directories("customize");
}

}  // namespace qxtest
