#pragma once

#include <QLineEdit>

// Unsigned decimal numbers only: digits and at most one point; no sign, no letters.
class CDoubleEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit CDoubleEdit(QWidget* parent = nullptr);

    // Whether the edit may hold `text`.
    static bool IsAcceptable(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
