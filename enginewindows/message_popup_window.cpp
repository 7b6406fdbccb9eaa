/*
 * A small frameless tool window that shows a sender line and a message line in the bottom-right
 * corner of the primary screen without taking the focus. `showPopup` sets both texts, sizes the
 * window to them, places it and shows it. `setTopmost` changes the stays-on-top flag only when it
 * differs, keeping the window's visibility. `hidePopup` only hides the window, so the labels keep
 * their last texts.
 */
#include "enginewindows/message_popup_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

MessagePopupWindow::MessagePopupWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QLatin1String(RosterKey));
    // Together with `WindowDoesNotAcceptFocus` and `NoFocus`, showing the popup leaves keyboard
    // focus wherever the user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("MessagePopupWindow { background: #fff8dc; border: 1px solid #806020; }"));
    // A plain `QWidget` subclass paints its style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);

    auto *layout = new QVBoxLayout(this);
    m_titleLabel = new QLabel(QStringLiteral("Korvane"), this);
    m_titleLabel->setObjectName(QLatin1String(Controls::TitleLabel));
    QFont title = m_titleLabel->font();
    title.setBold(true);
    m_titleLabel->setFont(title);
    m_senderLabel = new QLabel(this);
    m_senderLabel->setObjectName(QLatin1String(Controls::SenderLabel));
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QLatin1String(Controls::MessageLabel));
    m_messageLabel->setWordWrap(true);
    // Plain text, so a message that looks like HTML is shown literally instead of being rendered.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_senderLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_senderLabel);
    layout->addWidget(m_messageLabel);
    // With word wrap on the message label, a long message wraps within 400 pixels and makes the
    // window taller.
    setMinimumWidth(260);
    setMaximumWidth(400);
}

void MessagePopupWindow::showPopup(const QString &senderLine, const QString &messageLine)
{
    m_senderLabel->setText(senderLine);
    m_messageLabel->setText(messageLine);
    // Sizes the window first so that `width()` and `height()` fit the new texts. For example, with
    // an available area whose right is 1919 and bottom is 1039, a 300×120 window moves to (1611,
    // 911).
    adjustSize();
    // Without a primary screen, the window shows wherever it last was.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    show();
}

void MessagePopupWindow::setTopmost(bool on)
{
    // Returning early avoids `setWindowFlag`, which hides the window and would make it flicker.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool visible = isVisible();
    // Changing the flags hides the window; show it again without activating it.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Only a window that was visible is shown again; a hidden popup stays hidden.
    if (visible)
        show();
}

void MessagePopupWindow::hidePopup()
{
    hide();
}
