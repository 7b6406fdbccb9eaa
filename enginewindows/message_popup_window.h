#pragma once

#include "engine/messagepopup.h"

#include <QWidget>

class QLabel;

// The popup window: a small top-level window that never takes the focus.
class MessagePopupWindow : public QWidget, public PopupView
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form20";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char TitleLabel[] = "Label1";
        static constexpr char SenderLabel[] = "Label2";
        static constexpr char MessageLabel[] = "Label3";
    };

    explicit MessagePopupWindow(QWidget *parent = nullptr);

    void showPopup(const QString &senderLine, const QString &messageLine) override;
    void setTopmost(bool on) override;
    void hidePopup() override;

private:
    QLabel *m_titleLabel = nullptr;
    QLabel *m_senderLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
};
