#pragma once
// A page of a settings dialog: shows its options when built and applies them on request.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class CSystemData;

class CPropertyPage : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;

    // UI thread. False when the page refused its input or could not save it; it has told the
    // user, and the dialog stays open.
    virtual bool OnApply() = 0;
};

// What the options pages reach beyond their files: the windows and services that obey them.
// The main frame fills in those that exist; each may be missing.
struct TOptionWindows {
    // Repainted after the order-pane and depth-ladder pages apply.
    QPointer<QWidget> depthLadder;
    // The order entry pane that holds the ladder: show (false) or hide (true) its order type
    // and attribute controls.
    std::function<void(bool hide)> applyOrderTypeOption;
    // The store's automatic cancel: mode, seconds, base price, ticks.
    std::function<void(int mode, int seconds, int priceType, int ticks)> setAutoCancel;
    // Plays a sound file once, at once, as a preview.
    std::function<void(const std::string& path)> playSound;
    // The instruments the default-volume page offers, and the user whose volumes it edits.
    CSystemData* store = nullptr;
    std::string userId;
};

// The text of a page whose file could not be written.
inline constexpr const char* OPTIONS_SAVE_FAILED_TEXT = "选项保存失败，文件未改动!";
