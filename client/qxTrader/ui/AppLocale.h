#pragma once
// What the terminal sets on the application at start so that Qt's own texts and the face
// names of its settings read as on a Chinese desktop. UI thread, with the QApplication made.

class QCoreApplication;
class QTranslator;

// Loads Qt's own Chinese translations (standard buttons, file dialog) into the application;
// the installed translator, owned by the application, or null when they are not installed
// (Qt then stays English).
QTranslator* InstallQtTranslations(QCoreApplication& app);

// The face names the settings use ("宋体", "黑体", "微软雅黑") drawn with the CJK faces
// scripts/setup-deps installs. The one place these names are mapped.
void InstallFontSubstitutions();
