/*
 * Builds the parts that windows in a QMdiArea share: named decoration frames, a scroll area sized
 * to its body, Enter wired to a button, and the handling of sub-window frames. hideInFrame hides a
 * window's frame. When that frame was the active one, hideInFrame passes the remaining stacking
 * order to activateTopmost, which re-raises those frames and activates the topmost visible one.
 * giveKeyboard and keyboardTarget then choose which control gets the keyboard. keepInsideArea and
 * widenForScrollBar both measure against areaOf and leave maximized, minimized and standalone
 * windows alone. ClickLabel makes a label into a focusable link that emits clicked().
 */
#include "windowkit/windowkit.h"

#include "windowkit/windowhost.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

namespace WindowKit {

QFrame *shape(const char *name, QWidget *parent)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QFrame *line(const char *name, QWidget *parent)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

namespace {

class SizedScrollArea : public QScrollArea
{
public:
    SizedScrollArea(const QString &name, QWidget *parent)
        : QScrollArea(parent)
    {
        setObjectName(name);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // The area itself is no control: Tab goes to the first control on its body.
        setFocusPolicy(Qt::NoFocus);
    }

    // The body's own size, not QScrollArea's, which is capped at a few dozen characters.
    QSize sizeHint() const override
    {
        const QWidget *body = widget();
        if (!body)
            return QScrollArea::sizeHint();
        // The frame width is added on both sides: a body hint of 300x200 with frameWidth 1 gives
        // 302x202.
        const int frame = 2 * frameWidth();
        return body->sizeHint().expandedTo(body->minimumSizeHint()) + QSize(frame, frame);
    }
};

} // namespace

QScrollArea *sizedScrollArea(const QString &name, QWidget *parent)
{
    return new SizedScrollArea(name, parent);
}

QWidget *scrollingBody(QWidget *window)
{
    QScrollArea *scroller = sizedScrollArea(QStringLiteral("bodyScroller"), window);
    auto *body = new QWidget(scroller);
    body->setObjectName(QStringLiteral("body"));
    scroller->setWidget(body);
    // Installs the layout on the window, so the window must not already have one; the scroller
    // fills the window edge to edge.
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    return body;
}

void pressOnEnter(QLineEdit *box, QAbstractButton *button)
{
    // click() does nothing for a disabled button, as the mouse would.
    QObject::connect(box, &QLineEdit::returnPressed, button, &QAbstractButton::click);
}

QWidget *frameOf(QWidget *window)
{
    // A window shown in an area is the widget of a QMdiSubWindow, which is its parent.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame;
    return window;
}

void hideInFrame(QWidget *window)
{
    if (!window)
        return;
    QWidget *frame = frameOf(window);
    auto *sub = qobject_cast<QMdiSubWindow *>(frame);
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    // A frame that is outside an area, or is not the current frame, is simply hidden, and
    // activation stays as it is.
    if (!area || area->currentSubWindow() != sub) {
        frame->hide();
        return;
    }
    // The active one goes: the topmost left becomes active, as on a desktop, and the area
    // may not raise another in its place.
    QList<QPointer<QMdiSubWindow>> stack;
    for (QMdiSubWindow *other : area->subWindowList(QMdiArea::StackingOrder)) {
        if (other != sub)
            stack.append(other);
    }
    frame->hide();
    activateTopmost(area, stack);
}

void activateTopmost(QMdiArea *area, const QList<QPointer<QMdiSubWindow>> &stack)
{
    const QList<QMdiSubWindow *> open = area->subWindowList();
    QMdiSubWindow *topmost = nullptr;
    // Skips frames that were deleted, left the area, are hidden, or show hidden content. The rest
    // are raised in turn, so the last one raised ends on top. With stack A, B, C and C hidden, A
    // is raised, then B, and B is the topmost.
    for (const QPointer<QMdiSubWindow> &frame : stack) {
        if (!frame || !open.contains(frame.data()) || frame->isHidden() ||
            (frame->widget() && frame->widget()->isHidden()))
            continue;
        frame->raise();
        topmost = frame;
    }
    if (!topmost) {
        // No window left: the keyboard goes to the main window, where the menus' keys work,
        // not to a control of the window just hidden.
        const QWidget *focus = QApplication::focusWidget();
        // Focus that already sits on a visible widget elsewhere is left there.
        if (!focus || !focus->isVisible())
            area->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (topmost != area->currentSubWindow()) {
        area->setActiveSubWindow(topmost);
        return;
    }
    // Already current, maybe without the keyboard.
    const QWidget *focus = QApplication::focusWidget();
    // Only when the keyboard is outside the topmost frame.
    if (!focus || !topmost->isAncestorOf(focus))
        giveKeyboard(topmost);
}

QWidget *keyboardTarget(QWidget *content)
{
    if (!content)
        return nullptr;
    // The control that last had focus inside content, if it is still visible within content and
    // enabled.
    if (QWidget *last = content->focusWidget(); last && last->isVisibleTo(content) && last->isEnabled())
        return last;
    // Walks the focus chain from content until it comes back round or ends, and takes the first
    // descendant that accepts Tab.
    for (QWidget *next = content->nextInFocusChain(); next && next != content;
         next = next->nextInFocusChain()) {
        if (content->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(content))
            return next;
    }
    // Otherwise content itself, if it accepts focus in any way.
    return content->focusPolicy() != Qt::NoFocus ? content : nullptr;
}

void giveKeyboard(QMdiSubWindow *frame)
{
    // A frame without a widget gives nullptr here, so the frame takes focus.
    QWidget *target = keyboardTarget(frame->widget());
    (target ? target : frame)->setFocus(Qt::OtherFocusReason);
}

QRect areaOf(const QWidget *frame)
{
    const auto *sub = qobject_cast<const QMdiSubWindow *>(frame);
    // The empty rect tells callers there is nothing to fit.
    if (!sub || !sub->mdiArea())
        return {};
    // Sub windows are children of the viewport, so this rect and their positions share
    // coordinates.
    return sub->mdiArea()->viewport()->rect();
}

void keepInsideArea(QWidget *frame)
{
    const QRect area = areaOf(frame);
    if (area.isEmpty() || frame->isMaximized() || frame->isMinimized())
        return;
    // A frame cannot go below the least its layout needs; such a frame keeps its top-left
    // corner in the area.
    const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    // With an area of 800x600, a frame of 1000x500 and a least size of 900x300, this gives 800x500
    // and then 900x500.
    const QSize size = frame->size().boundedTo(area.size()).expandedTo(least);
    if (size != frame->size())
        frame->resize(size);
    const QSize now = frame->size();
    // That 900-wide frame gets x clamped to [0, max(0, 800-900)], so x is 0. The upper bound never
    // falls below the left edge.
    const int x = std::clamp(frame->x(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int y = std::clamp(frame->y(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (QPoint(x, y) != frame->pos())
        frame->move(x, y);
}

void widenForScrollBar(QWidget *frame)
{
    const QRect area = areaOf(frame);
    if (area.isEmpty() || frame->isMaximized() || frame->isMinimized())
        return;
    // A caption that wraps makes the least height more than the hint says.
    const QSize wanted = frame->sizeHint().expandedTo(frame->minimumSizeHint());
    // The visible height is the frame's height capped at the area's. A frame 700 tall in a
    // 600-high area, wanting 650, sees 600 < 650 and is widened.
    if (std::min(frame->height(), area.height()) >= wanted.height())
        return;
    const int scrollBar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, frame);
    // Capped at the area's width, and applied only when it grows the frame.
    const int width = std::min(area.width(), wanted.width() + scrollBar);
    if (width > frame->width())
        frame->resize(width, frame->height());
}

} // namespace WindowKit

void WindowHost::hideWindow(const QString &name)
{
    // hideInFrame does nothing when given nullptr.
    WindowKit::hideInFrame(findWindow(name));
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets both Tab and a click bring the keyboard here.
    setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift or Ctrl with these keys goes to QLabel. Keypad Enter carries KeypadModifier, so it
        // counts as plain.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            Q_EMIT clicked();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent *event)
{
    // The focus frame is drawn over the label's own painting.
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Where the keyboard is, as a button shows it.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Some styles pick the focus frame's colour from this background.
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label emits nothing, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
