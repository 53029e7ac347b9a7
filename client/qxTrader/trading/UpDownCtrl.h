#pragma once
// A pair of arrow buttons beside an edit. Like the system's up-down control in its default
// reversed range, the up arrow reports a change of -1 and the down arrow +1.

#include <QWidget>

class QToolButton;

class CUpDownCtrl : public QWidget {
    Q_OBJECT

  public:
    explicit CUpDownCtrl(QWidget* parent);

    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

  signals:
    void DeltaPos(int delta);

  private:
    QToolButton* m_pUp;
    QToolButton* m_pDown;
};
