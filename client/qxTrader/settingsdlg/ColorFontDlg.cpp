/*
 * Edits the look record of the grids: a font, six colours and a row height. The constructor fills
 * the controls from the current look, or from the default one if there is none. The font is held
 * in m_WorkingFont, which OnChooseFont updates, while colours and height stay in their controls
 * until OnOK gathers all of them into a new record and passes it to SaveColorFont. The record
 * keeps the face name in GBK and the size as a height, so the font is converted for Qt's font
 * dialog and back.
 */
#include "settingsdlg/ColorFontDlg.h"

#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "ui/ColorButton.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The face name may fill its array without a closing zero, hence the bounded length. A height that
// is not negative or a weight of 0 leaves Qt's default in place; other weights are held within 100
// to 900, so 950 becomes 900.
QFont ToQFont(const TLogFont& logFont) {
    QFont font(FromGbk(std::string_view(logFont.lfFaceName, strnlen(logFont.lfFaceName, FACE_NAME_SIZE))));
    if (logFont.lfHeight < 0) font.setPointSize(PointSizeOfHeight(logFont.lfHeight));
    if (logFont.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(logFont.lfWeight, 100, 900)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    return font;
}

// The chosen font into the record, which keeps the members Qt has no word for.
void FromQFont(const QFont& font, TLogFont& logFont) {
    // One byte less than the array, so that a zero from the memset below always ends the name.
    const std::string face = ToGbk(font.family()).substr(0, FACE_NAME_SIZE - 1);
    std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
    std::memcpy(logFont.lfFaceName, face.data(), face.size());
    // Qt reports a point size of -1 for a font sized in pixels; the record then keeps its old
    // height.
    if (font.pointSize() > 0) logFont.lfHeight = HeightOfPointSize(font.pointSize());
    // A width belonging to the previous face would distort the new one; 0 leaves it to the font.
    logFont.lfWidth = 0;
    logFont.lfWeight = font.weight();
    logFont.lfItalic = font.italic() ? 1 : 0;
    logFont.lfUnderline = font.underline() ? 1 : 0;
    logFont.lfStrikeOut = font.strikeOut() ? 1 : 0;
}

}  // namespace

QString CColorFontDlg::FontDescription(const TLogFont& font) {
    return QStringLiteral("%1 - (字号)%2 - (加粗)%3")
        .arg(FromGbk(std::string_view(font.lfFaceName, strnlen(font.lfFaceName, FACE_NAME_SIZE))))
        .arg(PointSizeOfHeight(font.lfHeight))
        .arg(font.lfWeight);
}

CColorFontDlg::CColorFontDlg(QWidget* parent) : QDialog(parent) {
    AssertOnUiThread("CColorFontDlg");
    setWindowTitle(QStringLiteral("字体/颜色 设置"));
    const TColorFont* current = GetColorFont();
    // A copy, so closing the dialog without OnOK leaves the shared look as it was.
    const TColorFont look = current ? *current : MakeDefaultColorFont();
    m_WorkingFont = look.logFont;

    m_pFontButton = new QPushButton(FontDescription(m_WorkingFont), this);
    m_pFontButton->setObjectName(QStringLiteral("font"));
    connect(m_pFontButton, &QPushButton::clicked, this, &CColorFontDlg::OnChooseFont);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("字体"), this), 0, 0);
    grid->addWidget(m_pFontButton, 0, 1, 1, 3);
    m_pTextColor = AddColorButton(this, grid, "texColor", QStringLiteral("字体颜色"), look.texColor, 1, 0);
    m_pBlankColor = AddColorButton(this, grid, "blankColor", QStringLiteral("空白行色"), look.blankColor, 1, 2);
    m_pUpColor = AddColorButton(this, grid, "upColor", QStringLiteral("上涨颜色"), look.upColor, 2, 0);
    m_pDownColor = AddColorButton(this, grid, "downColor", QStringLiteral("下跌颜色"), look.downColor, 2, 2);
    m_pBackColor1 = AddColorButton(this, grid, "backColor1", QStringLiteral("奇行背景色"), look.backColor1, 3, 0);
    m_pBackColor2 = AddColorButton(this, grid, "backColor2", QStringLiteral("偶行背景色"), look.backColor2, 3, 2);

    m_pRowHeight = new QSpinBox(this);
    m_pRowHeight->setObjectName(QStringLiteral("rowHeight"));
    m_pRowHeight->setRange(0, 999);
    // A stored height outside the range is shown as the nearest bound, and OnOK then saves that
    // bound.
    m_pRowHeight->setValue(std::clamp(look.rowHigth, 0, 999));
    grid->addWidget(new QLabel(QStringLiteral("合约行高"), this), 4, 0);
    grid->addWidget(m_pRowHeight, 4, 1);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(ok, &QPushButton::clicked, this, &CColorFontDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Changes only the working font, its button text and perhaps the row height; the grids' look waits
// for OnOK. Cancelling the font dialog changes nothing.
void CColorFontDlg::OnChooseFont() {
    QFontDialog dialog(ToQFont(m_WorkingFont), this);
    dialog.setObjectName(QStringLiteral("fontDialog"));
    dialog.setOption(QFontDialog::ScalableFonts, true);
    if (dialog.exec() != QDialog::Accepted) return;
    // A selection without a family name falls back to this dialog's own font, so no empty face
    // name enters the record.
    const QFont chosen = dialog.selectedFont().family().isEmpty() ? font() : dialog.selectedFont();
    FromQFont(chosen, m_WorkingFont);
    m_pFontButton->setText(FontDescription(m_WorkingFont));
    // Rows at least twice the point size, so the text is not cut.
    const int needed = 2 * (chosen.pointSize() > 0 ? chosen.pointSize() : PointSizeOfHeight(m_WorkingFont.lfHeight));
    // The height is only ever raised: 11 points need 22, so 18 becomes 22 while 30 stays.
    if (m_pRowHeight->value() < needed) m_pRowHeight->setValue(needed);
}

void CColorFontDlg::OnOK() {
    // A new record rather than a change to the current one, so code still holding the old pointer
    // never sees a half-updated look.
    boost::shared_ptr<TColorFont> look(new TColorFont{});
    look->logFont = m_WorkingFont;
    look->texColor = m_pTextColor->ColorRef();
    look->upColor = m_pUpColor->ColorRef();
    look->downColor = m_pDownColor->ColorRef();
    look->backColor1 = m_pBackColor1->ColorRef();
    look->backColor2 = m_pBackColor2->ColorRef();
    look->blankColor = m_pBlankColor->ColorRef();
    look->rowHigth = m_pRowHeight->value();
    // The look is in force for this session either way; the file keeps its old bytes.
    if (SaveColorFont(look) != 0) {
        ShowMessageBox(this, QStringLiteral("字体 - 颜色 设置保存失败"));
        // The dialog stays open, so the save can be tried again with the same choices.
        return;
    }
    accept();
}
