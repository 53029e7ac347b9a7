#pragma once
// The colour and font dialog: the shared look of the quote grids. Saves it through the colour
// and font store; the window that opened it has the grids repaint when it returns accepted.
// UI thread only.

#include <QDialog>

#include "settings/ColorFont.h"

class CColorButton;
class QPushButton;
class QSpinBox;

class CColorFontDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CColorFontDlg(QWidget* parent = nullptr);

    // "宋体 - (字号)11 - (加粗)400" of a font.
    static QString FontDescription(const TLogFont& font);

  private:
    void OnChooseFont();
    void OnOK();

    TLogFont m_WorkingFont{};
    QPushButton* m_pFontButton = nullptr;
    CColorButton* m_pTextColor = nullptr;
    CColorButton* m_pUpColor = nullptr;
    CColorButton* m_pDownColor = nullptr;
    CColorButton* m_pBackColor1 = nullptr;
    CColorButton* m_pBackColor2 = nullptr;
    CColorButton* m_pBlankColor = nullptr;
    QSpinBox* m_pRowHeight = nullptr;
};
