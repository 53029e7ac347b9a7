/*
 * Builds the common controls of the option dialogs and fills their lists from the store. The
 * controls belong to the parent they are given, and ids are converted from GBK before they are
 * shown.
 */
#include "trading/OptionDlgParts.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <vector>

#include "ui/GbkText.h"

QComboBox* NewDialogCombo(QWidget* parent, const char* name, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(editable);
    combo->setMinimumWidth(170);
    return combo;
}

// The digit pattern also matches empty text, so the caller has to deal with an empty edit itself.
QLineEdit* NewDialogEdit(QWidget* parent, const char* name, bool digitsOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(150);
    if (digitsOnly)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// The dialog must not have a layout yet, as the outer one is installed here. OK only calls onOk,
// which has to close the dialog itself; Cancel rejects it directly.
void LayOutWithOkCancel(QDialog* dialog, QLayout* form, std::function<void()> onOk) {
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, std::move(onOk));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void FillAccounts(QComboBox* combo, CSystemData* store, char exchange) {
    // The store takes the exchange as a string, so the single character gets a terminator.
    const char code[2] = {exchange, '\0'};
    std::vector<CTqxTradingCodeField*> codes;
    store->GetAccountIDs(code, codes);
    combo->clear();
    for (const CTqxTradingCodeField* c : codes) combo->addItem(FromGbk(c->InvestorID));
    // Without accounts the index is -1, meaning no selection.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Appends to ids without clearing it. A strike that has only one of its two options adds just that
// one.
void AppendStrikeOptions(QStringList& ids, const CSystemData::StrikeMap& strikes) {
    for (const auto& [strike, options] : strikes)
        for (const CTqxInstrumentField* option : {options.first, options.second})
            if (option != nullptr) ids << FromGbk(option->DisplayID);
}
