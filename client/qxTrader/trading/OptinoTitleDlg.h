#pragma once
// The box that asks the trader to confirm an order, a cancel, a change of an order or the
// sending of a condition order, and that shows warnings. Its "不再提示" check box switches the
// matching prompt option at once and saves the prompt options. UI thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class COptinoTitleDlg : public QDialog {
    Q_OBJECT

  public:
    enum : int {
        KIND_ORDER = 0,   // "下单提醒"
        KIND_CANCEL = 1,  // "撤单提醒"
        KIND_WARNING = 2  // "警告", and every kind above: no OK, no check box
    };

    explicit COptinoTitleDlg(int kind, QWidget* parent = nullptr);

    // Each fills the text before the box is shown. Texts of records (instrument, exchange
    // name, order number) are GBK; the condition text and the message are UTF-8.
    void SetOrderText(const char* instrument, char side, char offset, int volume, int closeFlag,
                      const char* priceFormat, double price);
    // The prices in the instrument's own format, so a change of 3521.5 reads as 3521.5.
    void SetModifyText(const char* instrument, char side, char offset, int oldVolume, int newVolume,
                       double oldPrice, double newPrice, const char* priceFormat);
    void SetCancelText(const char* instrument, char side, char offset, int remainingVolume,
                       const char* orderSysID, const char* exchangeName);
    void SetConditionText(const char* instrument, char side, char offset, int volume,
                          const QString& condition);
    void SetMessageText(const QString& text);

    int Kind() const { return m_nKind; }
    // The text as built, lines separated by "\r\n".
    const QString& Text() const { return m_Text; }

    QLabel* TextLabel() const { return m_pText; }
    QCheckBox* NoPromptCheck() const { return m_pNoPrompt; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString Header(const char* instrument, char side, char offset) const;
    void OnNoPromptClicked(bool checked);

    int m_nKind;
    QString m_Text;
    QLabel* m_pText;
    QCheckBox* m_pNoPrompt;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
