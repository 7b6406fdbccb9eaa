/*
 * Builds three of the chat's side windows. ChatOptionsWindow shows the eleven chat options from
 * ChatOptions as check boxes, keeps a live sample of the message look, and writes the options back
 * on "Применить". ChatLogWindow shows the chat log as read when it opens, and after a successful
 * delete tells ChatService so its logChanged signal goes out. AutoMessageAddWindow hands the typed
 * text, count and direction to AutoMessagesEditor and only reports a forbidden text.
 */
#include "chatwindows/chat_side_windows.h"

#include "chat/automessagesedit.h"
#include "chat/chatoptionsedit.h"
#include "chat/chatoptionsfile.h"
#include "chat/chatrecords.h"
#include "chat/chatservice.h"
#include "core/clock.h"
#include "core/namedtimer.h"
#include "platform/dialogs.h"
#include "windowkit/windowkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowKit::named;

// --- ChatOptionsWindow -------------------------------------------------------------------

ChatOptionsWindow::ChatOptionsWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Допополнительные настройки чата"));
    // Each box gets its control name through WindowKit::named, with the same caption-then-name
    // pattern for all eleven.
    const auto box = [this](const QString &caption, const char *name) {
        return named(new QCheckBox(caption, this), name);
    };
    m_showDateBox = box(QStringLiteral("Выводить дату"), Controls::ShowDateCheck);
    m_showTimeBox = box(QStringLiteral("Выводить время"), Controls::ShowTimeCheck);
    m_showSenderUinBox = box(QStringLiteral("Выводить ICQ-номер написавшего"), Controls::ShowSenderUinCheck);
    m_showNickBox = box(QStringLiteral("Выводить ник"), Controls::ShowNickCheck);
    m_joinLeaveNoticesBox =
        box(QStringLiteral("Оповещать кто зашёл/вышел в чат(а)"), Controls::JoinLeaveNoticesCheck);
    m_memberListAllowedBox =
        box(QStringLiteral("Возможность запрашивать список пользователей"), Controls::MemberListAllowedCheck);
    m_showMemberUinsBox =
        box(QStringLiteral("Показывать ICQ-номер пользователей"), Controls::ShowMemberUinsCheck);
    m_privateMessagesBox =
        box(QStringLiteral("Возможность писать приватные сообщения"), Controls::PrivateMessagesCheck);
    m_ignoreOwnMessagesBox =
        box(QStringLiteral("Игнорировать \"свои\" сообщения"), Controls::IgnoreOwnMessagesCheck);
    m_historyAllowedBox = box(QStringLiteral("Показывать историю по запросу"), Controls::HistoryAllowedCheck);
    m_rememberMembersBox =
        box(QStringLiteral("Запоминать участников чата при выключении бота"), Controls::RememberMembersCheck);
    m_exampleLabel = named(new QLabel(this), Controls::ExampleLabel);
    m_applyButton = named(new QPushButton(QStringLiteral("Применить"), this), Controls::ApplyButton);

    // On a small screen the window scrolls rather than put "Применить" out of reach.
    auto *layout = new QVBoxLayout(WindowKit::scrollingBody(this));
    layout->addWidget(
        named(new QLabel(QStringLiteral("Вид сообщений в чате:"), this), Controls::MessageLookHeading));
    for (QCheckBox *check : {m_showDateBox, m_showTimeBox, m_showSenderUinBox, m_showNickBox})
        layout->addWidget(check);
    layout->addWidget(named(new QLabel(QStringLiteral("Пример сообщения:"), this), Controls::ExampleHeading));
    layout->addWidget(m_exampleLabel);
    layout->addWidget(
        named(new QLabel(QStringLiteral("Работа с пользователями:"), this), Controls::UsersHeading));
    layout->addWidget(m_joinLeaveNoticesBox);
    layout->addWidget(m_memberListAllowedBox);
    // The 20-pixel spacing sets the member-number box under the member-list box, as a sub-option
    // of it.
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(m_showMemberUinsBox);
    layout->addLayout(indented);
    for (QCheckBox *check : {m_privateMessagesBox, m_ignoreOwnMessagesBox, m_historyAllowedBox})
        layout->addWidget(check);
    layout->addWidget(
        named(new QLabel(QStringLiteral("Глобальные настройки:"), this), Controls::GlobalHeading));
    layout->addWidget(m_rememberMembersBox);
    layout->addWidget(m_applyButton, 0, Qt::AlignRight);

    // readAll's values and optionBoxes() are paired by position. value(i) yields false past the
    // end, so a short file leaves the remaining boxes unchecked.
    const QList<bool> values = ChatOptions::readAll();
    const QList<QCheckBox *> boxes = optionBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setChecked(values.value(i));

    // The example follows the boxes at once; the timer keeps its time text current.
    for (QCheckBox *check : {m_showDateBox, m_showTimeBox, m_showSenderUinBox, m_showNickBox})
        connect(check, &QCheckBox::toggled, this, &ChatOptionsWindow::updateExample);
    // Every 100 ms the example is rebuilt with Clock::instance().now(), so a shown time keeps
    // moving while the window is open.
    m_exampleTimer = new NamedTimer(QLatin1String(Controls::ExampleTimer), 100, this);
    m_exampleTimer->setHandler([this] { updateExample(); });
    m_exampleTimer->setEnabled(true);
    // Called once by hand so the label is filled before the first toggle or tick.
    updateExample();

    connect(m_applyButton, &QPushButton::clicked, this, &ChatOptionsWindow::apply);
}

QList<QCheckBox *> ChatOptionsWindow::optionBoxes() const
{
    // The order is the option file's order, not the layout's: the remember box comes before the
    // history box here. Reordering changes which file value each box reads and writes.
    return {m_showDateBox,          m_showTimeBox,          m_showSenderUinBox,  m_showNickBox,
            m_joinLeaveNoticesBox,  m_memberListAllowedBox, m_showMemberUinsBox, m_privateMessagesBox,
            m_ignoreOwnMessagesBox, m_rememberMembersBox,   m_historyAllowedBox};
}

void ChatOptionsWindow::updateExample()
{
    // Only the four look boxes and the current time shape the sample; the other options do not
    // appear in it.
    m_exampleLabel->setText(ChatOptionsExample::text(m_showDateBox->isChecked(), m_showTimeBox->isChecked(),
                                                     m_showSenderUinBox->isChecked(),
                                                     m_showNickBox->isChecked(), Clock::instance().now()));
}

void ChatOptionsWindow::apply()
{
    QList<bool> values;
    for (QCheckBox *check : optionBoxes())
        values.append(check->isChecked());
    // Indexes 0 to 3 are date, time, sender number and nick in optionBoxes() order. With all four
    // off, nothing is written and the box shows the error.
    if (!values.at(0) && !values.at(1) && !values.at(2) && !values.at(3)) {
        Dialogs::instance().message(QStringLiteral("Ошибка"),
                                    QStringLiteral("Должен быть хотя бы один выводимый параметр"),
                                    Dialogs::Icon::Information);
        return;
    }
    // A write the disk refused is shown to the operator by the storage layer's box.
    (void)ChatOptions::write(values);
}

// --- ChatLogWindow -----------------------------------------------------------------------

ChatLogWindow::ChatLogWindow(ChatService &service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
{
    setWindowTitle(QStringLiteral("Лог чата"));
    m_logText = named(new QPlainTextEdit(this), Controls::LogText);
    m_logText->setTabChangesFocus(true);
    m_logText->setReadOnly(true);
    m_logText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_deleteButton = named(new QPushButton(QStringLiteral("Удалить логи"), this), Controls::DeleteButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_logText, 1);
    layout->addWidget(m_deleteButton, 0, Qt::AlignRight);
    // The text is read once here, so a log written later shows only in a newly opened window.
    m_logText->setPlainText(ChatLog::text());
    connect(m_deleteButton, &QPushButton::clicked, this, &ChatLogWindow::deleteLog);
}

void ChatLogWindow::deleteLog()
{
    // noteLogChanged runs only when ChatLog::clear reports success, so a failed delete emits no
    // logChanged.
    if (ChatLog::clear())
        m_service.noteLogChanged();
}

// --- AutoMessageAddWindow ----------------------------------------------------------------

AutoMessageAddWindow::AutoMessageAddWindow(AutoMessagesEditor &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setWindowTitle(QStringLiteral("Добавление автосообщения"));
    m_textEdit = named(new QLineEdit(this), Controls::TextBox);
    // The count box starts with AutoMessages::Endless, the value the hint box describes as
    // endless.
    m_countEdit = named(new QLineEdit(AutoMessages::Endless, this), Controls::CountBox);
    m_hintEdit = named(new QLineEdit(QStringLiteral("+& - символ бесконечности"), this), Controls::HintBox);
    m_hintEdit->setReadOnly(true);
    // The hint reads whole, and the text box above it gets the same width.
    m_hintEdit->setMinimumWidth(m_hintEdit->sizeHint().width() +
                                m_hintEdit->fontMetrics().horizontalAdvance(m_hintEdit->text()) -
                                17 * m_hintEdit->fontMetrics().horizontalAdvance(QLatin1Char('x')) + 4);
    // "=" is the default direction; per the hint label, ">" counts up, "<" counts down and "="
    // leaves the counter as is.
    m_directionEdit = named(new QLineEdit(QStringLiteral("="), this), Controls::DirectionBox);
    m_addButton = named(new QPushButton(QStringLiteral("Добавить"), this), Controls::AddButton);
    auto *grid = new QGridLayout(this);
    grid->addWidget(named(new QLabel(QStringLiteral("Введите текст:"), this), Controls::TextLabel), 0, 0);
    grid->addWidget(m_textEdit, 0, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Введите кол-во показов:"), this), Controls::CountLabel),
                    1, 0);
    grid->addWidget(m_countEdit, 1, 1);
    grid->addWidget(m_hintEdit, 2, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("Укажите куда будет двигаться счётчик:"), this),
                          Controls::DirectionLabel),
                    3, 0);
    grid->addWidget(m_directionEdit, 3, 1);
    auto *hint = named(
        new QLabel(QStringLiteral("> - будет прибавлять; < - будет уменьшать, = - ни чего не будет делать."),
                   this),
        Controls::DirectionHint);
    hint->setWordWrap(true);
    grid->addWidget(hint, 4, 0, 1, 2);
    grid->addWidget(m_addButton, 5, 1, Qt::AlignRight);
    connect(m_addButton, &QPushButton::clicked, this, &AutoMessageAddWindow::addAutoMessage);
}

void AutoMessageAddWindow::addAutoMessage()
{
    // Only the Forbidden result opens a message box; every other result of the editor passes
    // without one.
    if (m_editor.add(m_textEdit->text(), m_countEdit->text(), m_directionEdit->text()) ==
        AutoMessagesEditor::AddResult::Forbidden)
        Dialogs::instance().message(QStringLiteral("Ошибка"), AutoMessagesEditor::ForbiddenText,
                                    Dialogs::Icon::Information);
}
