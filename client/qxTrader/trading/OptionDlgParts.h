#pragma once
// What the option dialogs share: their controls named after the control ids, the button row,
// and the lists they fill from the store. UI thread only.

#include <QStringList>
#include <functional>

#include "core/SystemData.h"

class QComboBox;
class QDialog;
class QLayout;
class QLineEdit;
class QWidget;

// A combo or an edit named after its control ("combo1200", "edit1150").
QComboBox* NewDialogCombo(QWidget* parent, const char* name, bool editable);
QLineEdit* NewDialogEdit(QWidget* parent, const char* name, bool digitsOnly = false);
// The form over a row of "确定" (named "ok", the default, calling onOk) and "取消" ("cancel",
// rejecting the dialog).
void LayOutWithOkCancel(QDialog* dialog, QLayout* form, std::function<void()> onOk);
// The account ids of the exchange's trading codes, the first selected.
void FillAccounts(QComboBox* combo, CSystemData* store, char exchange);
// The ids of both options of every strike, in the option index's order. Called under the
// store's reference lock, so it only collects: a combo filled there would run its handlers,
// which take that lock again.
void AppendStrikeOptions(QStringList& ids, const CSystemData::StrikeMap& strikes);
