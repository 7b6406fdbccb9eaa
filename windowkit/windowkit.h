#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QScrollArea;

// What every window repeats: its controls named, the frame it sits in, a label to click.
namespace WindowKit {

// A control named as the tests and the other windows find it.
template<typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The decorations: a framed area, and a sunken line across.
QFrame *shape(const char *name, QWidget *parent);
QFrame *line(const char *name, QWidget *parent);

// A window whose controls need more room than a small screen's main window has: it lays
// them out on the returned body, which scrolls inside the window when the window is made
// smaller than they need and shows whole, at the window's own size, otherwise.
QWidget *scrollingBody(QWidget *window);
// The scroll area under such a body, named; its size hint is its content's whole size.
QScrollArea *sizedScrollArea(const QString &name, QWidget *parent);

// Enter in a one-line box presses the button beside it, as a desktop's dialogs do.
void pressOnEnter(QLineEdit *box, QAbstractButton *button);

// The frame a window sits in inside the main window's area, else the window itself.
QWidget *frameOf(QWidget *window);
// Hides a window, or its frame in the main window's area; it stays loaded, and showing
// it again through the frame brings it back as it was. Nothing for nullptr.
void hideInFrame(QWidget *window);
// After the active frame of an area went: the frames left, in the order they were
// stacked (bottom first), raised again in that order, and the topmost one shown made
// active, with the keyboard.
void activateTopmost(QMdiArea *area, const QList<QPointer<QMdiSubWindow>> &stack);
// The control of a window that takes the keyboard: the one that had it last, else the
// first enabled one that takes Tab; nullptr when none does.
QWidget *keyboardTarget(QWidget *content);
// Gives a frame's window the keyboard, or the frame itself when no control takes it.
void giveKeyboard(QMdiSubWindow *frame);
// The room a frame in the main window's area has: the area's visible part; empty for a
// window of its own.
QRect areaOf(const QWidget *frame);
// Moves a frame in the main window's area, and shrinks it first when it is larger than
// the area, so that it lies wholly inside; nothing for a maximized or minimized frame or
// a window of its own.
void keepInsideArea(QWidget *frame);
// A frame that its area cuts in height, placed: its body scrolls up and down, and the
// frame is widened by the scroll bar where the area has room, so that the body need not
// scroll sideways too.
void widenForScrollBar(QWidget *frame);

} // namespace WindowKit

// A label that acts as a link, underlined under a pointing hand: a left click released
// on it emits clicked(), and so do Space and Enter once Tab has brought the keyboard to it.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(const QString &text, QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
