#pragma once
// The event sounds page: a file of the sounds folder per event, or no sound. Every change is
// applied at once.

#include "settingsdlg/PropertyPage.h"

class QCheckBox;
class QComboBox;

class CSoundOptionPage : public CPropertyPage {
    Q_OBJECT

  public:
    explicit CSoundOptionPage(const TOptionWindows& windows, QWidget* parent = nullptr);
    bool OnApply() override;

  private:
    void OnSoundChosen(int event, int index);
    void OnMuteClicked(int event, bool checked);

    static constexpr int kEvents = 5;
    const TOptionWindows& m_Windows;
    QComboBox* m_pLists[kEvents];
    QCheckBox* m_pMutes[kEvents];
};
