#pragma once
// The in-place editor of a spin cell: an edit box with an up-down button that steps the value.

#include <QAbstractSpinBox>

#include "ui/GridCtrl.h"

class CSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

  public:
    CSpinEdit(QWidget* parent, const TSpinKind& kind);

    QString Text() const;
    void SetText(const QString& text);
    // The key that ended the edit, as GridCtrl.h's EndEdit numbers it; 0 when none.
    int LastKey() const { return m_nLastKey; }

    // 'n': "%d" of atoi(text) +- nStep per step; 'd': "%.6f" of atof(text) +- dStep.
    void stepBy(int steps) override;

  signals:
    // Ctrl with an arrow or page key, Tab, Enter or Esc ended the edit.
    void Finished();

  protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    TSpinKind m_Kind;
    int m_nLastKey = 0;
};
