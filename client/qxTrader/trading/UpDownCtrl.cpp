/*
 * Stacks two arrow buttons without gaps and turns their clicks into DeltaPos steps of one.
 */
#include "trading/UpDownCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>

CUpDownCtrl::CUpDownCtrl(QWidget* parent) : QWidget(parent) {
    m_pUp = new QToolButton(this);
    m_pDown = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_pUp, m_pDown}) {
        // Holding a button down repeats clicked, so DeltaPos keeps firing; without focus, the
        // buttons leave the keyboard in the edit the user was typing in.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pUp);
    layout->addWidget(m_pDown);
    connect(m_pUp, &QToolButton::clicked, this, [this] { emit DeltaPos(-1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { emit DeltaPos(1); });
}
