#include "settingswindows/tutorial_window.h"

#include "platform/dialogs.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

const QList<QString> TutorialWindow::Texts = {
    QStringLiteral(
        "Добрый день!\n"
        "Сейчас Вы узнаете, как работать с программой. Обучение расскажет о четырёх вещах: "
        "настройке программы; добавлении, удалении и изменении команд; добавлении и удалении групп; "
        "запуске программы. Всё остальное описано в файле помощи \"Помощь.txt\" (меню \"О программе\", "
        "пункт \"Помощь\").\n"
        "Нажмите \"Следующий шаг\". Если обучение Вам не нужно, просто закройте это окно."),
    QStringLiteral(
        "Настрой программы.\n"
        "Открылось окно настроек. На главной странице укажите сервер, через который бот входит в ICQ "
        "(по умолчанию login.icq.com), и порт (по умолчанию 5190; этот порт должен быть открыт). Там же "
        "можно сделать так, чтобы программа запускалась вместе с системой."),
    QStringLiteral(
        "Настрой программы.\n"
        "На других страницах настроек задаются автоматический вход, звуки, всплывающее окно (поверх "
        "всех окон и сколько секунд оно видно на экране) и имитация человека."),
    QStringLiteral(
        "Добавление команды.\n"
        "Открылось окно управления командами. Чтобы добавить команду, нажмите кнопку добавления, "
        "введите название команды, выберите её группу (сначала есть только группа \"Общая\") и способ "
        "обработки команды."),
    QStringLiteral("Добавление команды.\n"
                   "Способов обработки четыре: ответ текстом; ответ из файла; ответ файлом, скачанным из "
                   "интернета; ответ файлом, который пишет другая программа, запускаемая ботом."),
    QStringLiteral(
        "Изменение/удаление команды.\n"
        "Чтобы изменить или удалить команду, выберите её в окне управления командами и нажмите кнопку "
        "изменения: мастер проведёт Вас по шагам."),
    QStringLiteral(
        "Добавление/удаление группы.\n"
        "Открылось окно управления группами. Здесь можно добавить группу, добавить в неё номера ICQ и "
        "команды, а также удалить их."),
    QStringLiteral(
        "Запуск программы.\n"
        "Если автоматический вход настроен, бот войдёт в ICQ сам. Иначе введите номер и пароль бота, "
        "при желании отметьте \"Запомнить пароль\" и нажмите \"Войти\". Если нет подключения к сети или "
        "данные неверны, программа сообщит об этом.\n"
        "Обучение пройдено. Нажмите \"Следующий шаг\", чтобы закрыть это окно."),
};

TutorialWindow::TutorialWindow(WindowHost &windows, QWidget *parent)
    : QWidget(parent)
    , m_windows(windows)
{
    setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < Texts.size(); ++i) {
        auto *label = new QLabel(Texts.at(i), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMinimumWidth(240);
        layout->addWidget(label, 1);
        m_stepLabels.append(label);
    }
    m_line = new QFrame(this);
    m_line->setObjectName(QLatin1String(Controls::Line));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_line);

    m_backButton = new QPushButton(QStringLiteral("Назад"), this);
    m_backButton->setObjectName(QLatin1String(Controls::BackButton));
    m_nextButton = new QPushButton(QStringLiteral("Следующий шаг"), this);
    m_nextButton->setObjectName(QLatin1String(Controls::NextButton));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_nextButton);
    layout->addLayout(buttons);

    connect(m_nextButton, &QPushButton::clicked, this, &TutorialWindow::nextStep);
    connect(m_backButton, &QPushButton::clicked, this, &TutorialWindow::previousStep);
    startOver();
}

void TutorialWindow::startOver()
{
    m_tutorial.restart();
    showLabel(0);
    m_backButton->setEnabled(false);
}

void TutorialWindow::showEvent(QShowEvent *event)
{
    // Shown again after its last step: a new tutorial, not a window with nowhere to go.
    if (m_tutorial.finished())
        startOver();
    QWidget::showEvent(event);
}

void TutorialWindow::nextStep()
{
    if (m_tutorial.finished())
        return;
    const int step = m_tutorial.next();
    m_backButton->setEnabled(true);
    if (step == Tutorial::FinalStep) {
        const TextFile::Result written = Tutorial::writeMarker();
        if (!written)
            Dialogs::instance().message(MarkerFailedTitle, MarkerFailedText.arg(written.error),
                                        Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        giveBackSizes();
        WindowKit::hideInFrame(this);
        return;
    }
    arrive(step);
}

void TutorialWindow::previousStep()
{
    if (!m_tutorial.canGoBack())
        return;
    const int step = m_tutorial.back();
    if (step == 0) {
        // The text and the windows stay as they are.
        m_backButton->setEnabled(false);
        return;
    }
    arrive(step);
}

void TutorialWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        giveBackSizes();
}

void TutorialWindow::arrive(int step)
{
    showLabel(step);
    fitText();
    for (const Tutorial::WindowAction &action : Tutorial::arrivalActions(step)) {
        if (action.kind == Tutorial::WindowAction::Kind::Show)
            // The operator reads on here: the window only shows beside the text.
            placeBeside(m_windows.showWindowBehind(action.window));
        else
            m_windows.hideWindow(action.window);
    }
}

namespace {

// The part of a room a frame of that size takes, at the given corner's side of it.
QRect takeFrom(const QRect &room, const QSize &size, int x, int y)
{
    const int left = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    const int top = std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    return QRect(QPoint(left, top), size);
}

// Where a window of size wanted, given at least need, fits beside the text within the
// area: to its right or left, else below or above it, shrunk to the room there. Empty
// when no room has need.
QRect roomBeside(const QRect &area, const QRect &text, const QSize &need, const QSize &wanted)
{
    const QRect right(QPoint(text.right() + 1, area.top()), area.bottomRight());
    const QRect left(area.topLeft(), QPoint(text.left() - 1, area.bottom()));
    const QRect below(QPoint(area.left(), text.bottom() + 1), area.bottomRight());
    const QRect above(area.topLeft(), QPoint(area.right(), text.top() - 1));
    const QRect rooms[] = {right, left, below, above};
    for (int i = 0; i < 4; ++i) {
        const QRect &room = rooms[i];
        if (room.width() < need.width() || room.height() < need.height())
            continue;
        const QSize size = wanted.boundedTo(room.size());
        const int x = i == 0 ? room.left() : i == 1 ? room.right() + 1 - size.width() : text.left();
        const int y = i == 2 ? room.top() : i == 3 ? room.bottom() + 1 - size.height() : text.top();
        return takeFrom(room, size, x, y);
    }
    return {};
}

} // namespace

void TutorialWindow::placeBeside(QWidget *window)
{
    // The window the text talks about goes next to the text, never over its text or its
    // buttons. Where the text stands leaves no room, the text moves to the area's top-left
    // corner, then narrows to a column, then widens to a strip along the top.
    if (!window)
        return;
    QWidget *own = WindowKit::frameOf(this);
    QWidget *other = WindowKit::frameOf(window);
    // Both in the main window's area; windows of their own are the window manager's.
    if (own == other || own->isWindow() || other->isWindow() || own->parentWidget() != other->parentWidget())
        return;
    const QRect area = WindowKit::areaOf(own);
    if (area.isEmpty())
        return;
    if (other->isMaximized() || other->isMinimized())
        other->showNormal();
    WindowKit::keepInsideArea(own);
    const QSize least = other->minimumSizeHint().expandedTo(other->minimumSize()).boundedTo(area.size());
    // A window an earlier step made smaller wants its own size again.
    QSize ownSize = other->size();
    for (const auto &[kept, size] : std::as_const(m_ownSizes)) {
        if (kept == other)
            ownSize = size;
    }
    const QSize wanted = ownSize.boundedTo(area.size()).expandedTo(least);

    const auto textAt = [&](const QPoint &at, int width) {
        // The text's height follows its width: a wrapped text is taller in a narrow window.
        const QSize decoration = own->size() - size();
        int height = own->height();
        if (layout() && layout()->hasHeightForWidth())
            height = layout()->totalHeightForWidth(width - decoration.width()) + decoration.height();
        height = std::max(height, own->minimumSizeHint().height());
        return QRect(at, QSize(width, std::min(height, area.height())));
    };
    const int narrowest = std::max(own->minimumSizeHint().width(), own->minimumWidth());
    const QRect current = own->geometry();
    const QRect texts[] = {
        current,
        textAt(area.topLeft(), std::min(current.width(), area.width())),
        textAt(area.topLeft(), std::min(narrowest, area.width())),
        textAt(area.topLeft(), area.width()),
    };
    // The window whole where any place of the text leaves room for it; else as wide as it
    // is, so that its lines stay whole and only its height scrolls; else at its least.
    const QSize needs[] = {wanted, QSize(wanted.width(), least.height()), least};
    for (const QSize &need : needs) {
        for (const QRect &text : texts) {
            const QRect room = roomBeside(area, text, need, wanted);
            if (room.isEmpty())
                continue;
            if (text != current) {
                keepOwnSize(own);
                own->setGeometry(text);
            }
            if (room.size() != other->size())
                keepOwnSize(other);
            other->setGeometry(room);
            return;
        }
    }
    // A window too large to stand beside the text at all: the text stays above it.
    own->raise();
}

void TutorialWindow::keepOwnSize(QWidget *frame)
{
    for (const auto &[kept, size] : std::as_const(m_ownSizes)) {
        if (kept == frame)
            return;
    }
    m_ownSizes.append({frame, frame->size()});
}

void TutorialWindow::giveBackSizes()
{
    const auto sizes = std::exchange(m_ownSizes, {});
    for (const auto &[frame, size] : sizes) {
        if (!frame || frame->isMaximized() || frame->isMinimized())
            continue;
        frame->resize(size);
        WindowKit::keepInsideArea(frame);
    }
}

void TutorialWindow::fitText()
{
    // A frame keeps the size it was given when its text changes: a longer text would be
    // cut at its foot. Where it is too tall for the area at this width, the frame widens.
    QWidget *own = WindowKit::frameOf(this);
    const QRect area = WindowKit::areaOf(own);
    if (own == this || area.isEmpty() || !layout() || own->isMaximized() || own->isMinimized())
        return;
    const QSize decoration = own->size() - size();
    const auto needAt = [&](int width) {
        const int inner = width - decoration.width();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(inner)
                                                         : layout()->totalMinimumSize().height();
        return height + decoration.height();
    };
    int width = own->width();
    if (needAt(width) > area.height())
        width = std::max(width, area.width());
    const int height = std::min(area.height(), needAt(width));
    if (height <= own->height() && width == own->width())
        return;
    keepOwnSize(own);
    own->resize(width, std::max(height, own->height()));
    WindowKit::keepInsideArea(own);
}

void TutorialWindow::showLabel(int step)
{
    for (int i = 0; i < m_stepLabels.size(); ++i)
        m_stepLabels.at(i)->setVisible(i == step);
}
