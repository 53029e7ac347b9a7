/*
 * Draws the program's icon in code and builds the about box around it. ProgramIcon serves both the
 * window's icon and the picture beside the version text, and the OK button closes the dialog.
 */
#include "shell/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/qxTrader.h"

// Needs the running GUI application, as QPixmap does.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
        // Shape and letter scale with the size: at 48 pixels the corner radius is 8 and the font
        // is 36 pixels high.
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QFont font = painter.font();
        font.setPixelSize(size * 3 / 4);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0xf5, 0xc2, 0x2b));
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("隼"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(ABOUT_CAPTION));
    setWindowIcon(ProgramIcon());

    auto* picture = new QLabel(this);
    // 48 is one of the sizes drawn above, so the picture need not be scaled from another.
    picture->setPixmap(ProgramIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(QString::fromUtf8(APP_VERSION_TEXT), this);
    text->setObjectName(QStringLiteral("versionText"));

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    row->addWidget(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
