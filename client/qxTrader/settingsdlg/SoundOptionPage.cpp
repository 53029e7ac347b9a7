/*
 * Gives each of five order events a sound list and a mute box, in two groups. The user's choice
 * goes straight to OnSoundChosen or OnMuteClicked, which call OnApply to save, so the dialog's
 * cancel button does not undo it. Names are Unicode in the controls and GBK in the options, and
 * are converted on the way in and out.
 */
#include "settingsdlg/SoundOptionPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/Options.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"

// The header sets kEvents to 5 on its own. This stops the build if the number of events changes,
// because the labels, the widget arrays and the loops all rely on that 5.
static_assert(SOUND_EVENT_COUNT == 5);

CSoundOptionPage::CSoundOptionPage(const TOptionWindows& windows, QWidget* parent)
    : CPropertyPage(parent), m_Windows(windows) {
    // The folder is relative, so the list depends on the process's working directory. A missing
    // folder gives an empty list.
    QStringList files = QDir(QStringLiteral("sounds")).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    files.sort(Qt::CaseInsensitive);

    const char* const names[kEvents] = {"下单成功", "下单失败", "挂单成交", "撤单成功", "撤单失败"};
    auto* insert = new QGroupBox(QStringLiteral("下单反馈"), this);
    auto* action = new QGroupBox(QStringLiteral("撤单反馈"), this);
    auto* insertGrid = new QGridLayout(insert);
    auto* actionGrid = new QGridLayout(action);
    for (int i = 0; i < kEvents; ++i) {
        // Events below SOUND_ACTION_SUCCESS belong to the first group, the others to the second,
        // where rows start again at 0.
        QWidget* group = i < SOUND_ACTION_SUCCESS ? insert : action;
        QGridLayout* grid = i < SOUND_ACTION_SUCCESS ? insertGrid : actionGrid;
        const int row = i < SOUND_ACTION_SUCCESS ? i : i - SOUND_ACTION_SUCCESS;
        auto* list = new QComboBox(group);
        list->setObjectName(QStringLiteral("sound%1").arg(i));
        list->addItems(files);
        // The current name shows even when it is no file of the folder ("系统默认").
        list->setCurrentIndex(-1);
        list->setPlaceholderText(FromGbk(SoundName(i)));
        // findText gives -1 for a name that is not in the list, and the placeholder set above then
        // shows it.
        list->setCurrentIndex(list->findText(FromGbk(SoundName(i))));
        list->setMinimumWidth(180);
        auto* mute = new QCheckBox(QStringLiteral("无提示"), group);
        mute->setObjectName(QStringLiteral("mute%1").arg(i));
        mute->setChecked(g_SoundMuteFlags[i] != 0);
        list->setEnabled(!mute->isChecked());
        grid->addWidget(new QLabel(QString::fromUtf8(names[i]), group), row, 0);
        grid->addWidget(list, row, 1);
        grid->addWidget(mute, row, 2);
        m_pLists[i] = list;
        m_pMutes[i] = mute;
        // activated and clicked come only from the user, not from setCurrentIndex or setChecked,
        // so building the page saves nothing.
        connect(list, &QComboBox::activated, this, [this, i](int index) { OnSoundChosen(i, index); });
        connect(mute, &QCheckBox::clicked, this, [this, i](bool checked) { OnMuteClicked(i, checked); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(insert);
    layout->addWidget(action);
    layout->addStretch(1);
}

void CSoundOptionPage::OnSoundChosen(int event, int index) {
    if (index < 0) return;
    const QString name = m_pLists[event]->itemText(index);
    // The name must be set before OnApply, which collects only the mute flags from the controls.
    SetSoundName(event, ToGbk(name).c_str());
    // The result is not used: the preview plays even after a failed save.
    OnApply();
    // The player takes GBK paths, as the options keep them.
    if (m_Windows.playSound) m_Windows.playSound(ToGbk(QStringLiteral("sounds/") + name));
}

void CSoundOptionPage::OnMuteClicked(int event, bool checked) {
    m_pLists[event]->setEnabled(!checked);
    OnApply();
}

bool CSoundOptionPage::OnApply() {
    for (int i = 0; i < kEvents; ++i) g_SoundMuteFlags[i] = m_pMutes[i]->isChecked() ? 1 : 0;
    if (SaveSoundOptions() == -1) {
        ShowMessageBox(this, QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT));
        return false;
    }
    return true;
}
