#pragma once

#include "engine/messagepopup.h"

#include <QWidget>

class QLabel;

// The popup window: a small top-level window that never takes the focus.
class MessagePopupWindow : public QWidget, public PopupView
{
    Q_OBJECT
public:
    explicit MessagePopupWindow(QWidget *parent = nullptr);

    void showPopup(const QString &senderLine, const QString &messageLine) override;
    void setTopmost(bool on) override;
    void hidePopup() override;

private:
    QLabel *m_titleLabel = nullptr;   // "Label1"
    QLabel *m_senderLabel = nullptr;  // "Label2"
    QLabel *m_messageLabel = nullptr; // "Label3"
};
