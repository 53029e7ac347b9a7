#pragma once
// The about box: the program's icon, its name and version, and OK.

#include <QDialog>
#include <QIcon>

inline constexpr int ID_APP_ABOUT = 57664;  // the command that shows it
inline constexpr const char* ABOUT_CAPTION = "关于 Halvex";

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program's icon, drawn here rather than shipped as a picture.
QIcon ProgramIcon();
