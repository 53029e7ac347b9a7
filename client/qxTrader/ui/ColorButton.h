#pragma once
// A button that shows a colour and lets the user pick another with the desktop's colour dialog.

#include <QColor>
#include <QPushButton>
#include <cstdint>

class QGridLayout;

// Colours as the settings files keep them: 0x00BBGGRR.
inline QColor ColorFromRef(std::uint32_t ref) {
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}
inline std::uint32_t RefFromColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

class CColorButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CColorButton(QWidget* parent = nullptr);

    QColor Color() const { return m_Color; }
    std::uint32_t ColorRef() const { return RefFromColor(m_Color); }
    // Shows the colour; emits nothing.
    void SetColor(const QColor& color);
    void SetColorRef(std::uint32_t ref) { SetColor(ColorFromRef(ref)); }

  signals:
    // The user picked a colour in the dialog.
    void ColorPicked(const QColor& color);

  private:
    void OnClicked();

    QColor m_Color{Qt::black};
};

// A colour button of `parent` named `name` showing `ref`, with `label` at (row, column) of
// `grid` and the button in the cell to its right.
CColorButton* AddColorButton(QWidget* parent, QGridLayout* grid, const char* name, const QString& label,
                             std::uint32_t ref, int row, int column);
