#include "windowkit/windowkit.h"

#include "windowkit/windowhost.h"

#include <algorithm>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollArea>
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
    }

    // The body's own size, not QScrollArea's, which is capped at a few dozen characters.
    QSize sizeHint() const override
    {
        const QWidget *body = widget();
        if (!body)
            return QScrollArea::sizeHint();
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
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame;
    return window;
}

void hideInFrame(QWidget *window)
{
    if (window)
        frameOf(window)->hide();
}

QRect areaOf(const QWidget *frame)
{
    const auto *sub = qobject_cast<const QMdiSubWindow *>(frame);
    if (!sub || !sub->mdiArea())
        return {};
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
    const QSize size = frame->size().boundedTo(area.size()).expandedTo(least);
    if (size != frame->size())
        frame->resize(size);
    const QSize now = frame->size();
    const int x = std::clamp(frame->x(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int y = std::clamp(frame->y(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (QPoint(x, y) != frame->pos())
        frame->move(x, y);
}

} // namespace WindowKit

void WindowHost::hideWindow(const QString &name)
{
    WindowKit::hideInFrame(findWindow(name));
}

ClickLabel::ClickLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
