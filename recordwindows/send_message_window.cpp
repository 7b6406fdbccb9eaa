/*
 * The window for sending a hand-written message. The recipient box is an editable combo backed by
 * ContactItemsModel, alongside boxes for copies, subject and message. sendMessage turns newlines
 * into CRLF, resolves the recipient, and passes everything to OperatorMessage, then rewrites the
 * copies box with closedCopies. OperatorMessage's sent signal reports each result under the button
 * and, on failure, also raises a warning notification. Other windows fill the boxes through the
 * setters or takeDraft and read them back through the getters.
 */
#include "recordwindows/send_message_window.h"

#include "platform/dialogs.h"
#include "records/contactitemsmodel.h"
#include "records/operatormessage.h"
#include "windowkit/windowkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

using WindowKit::named;

SendMessageWindow::SendMessageWindow(IcqSession &session, QWidget *parent)
    : QWidget(parent)
    , m_sender(new OperatorMessage(session, this))
{
    setWindowTitle(QStringLiteral("Послать сообщение"));
    m_recipientLabel =
        named(new QLabel(QStringLiteral("Введите номер ICQ   :"), this), Controls::RecipientLabel);
    m_recipientBox = named(new QComboBox(this), Controls::RecipientBox);
    // Editable, with NoInsert, so a typed number is not added to the contact model.
    m_recipientBox->setEditable(true);
    m_recipientBox->setInsertPolicy(QComboBox::NoInsert);
    m_recipientMark = named(new QLabel(QStringLiteral("*"), this), Controls::RecipientMark);
    m_copiesLabel = named(new QLabel(QStringLiteral("Копии :"), this), Controls::CopiesLabel);
    m_copiesEdit = named(new QLineEdit(this), Controls::CopiesBox);
    m_copiesHint =
        named(new QLabel(QStringLiteral("Номера указывайте через символ \";\""), this), Controls::CopiesHint);
    m_subjectLabel = named(new QLabel(QStringLiteral("Тема сообщения :"), this), Controls::SubjectLabel);
    m_subjectEdit = named(new QLineEdit(this), Controls::SubjectBox);
    m_messageLabel = named(new QLabel(QStringLiteral("Сообщение   :"), this), Controls::MessageLabel);
    m_messageEdit = named(new QPlainTextEdit(this), Controls::MessageEdit);
    // Tab goes on to the next control: a tab means nothing in an ICQ message.
    m_messageEdit->setTabChangesFocus(true);
    m_messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messageMark = named(new QLabel(QStringLiteral("*"), this), Controls::MessageMark);
    m_requiredMark = named(new QLabel(QStringLiteral("*"), this), Controls::RequiredMark);
    m_requiredLabel =
        named(new QLabel(QStringLiteral("- обязательные для заполнения"), this), Controls::RequiredLabel);
    m_sendButton =
        named(new QPushButton(QStringLiteral("Отправить сообщение (я)"), this), Controls::SendButton);
    m_sentStatus = named(new QLabel(this), Controls::SentStatusLabel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_recipientLabel, 0, 0);
    grid->addWidget(m_recipientBox, 0, 1);
    grid->addWidget(m_recipientMark, 0, 2);
    grid->addWidget(m_copiesLabel, 1, 0);
    grid->addWidget(m_copiesEdit, 1, 1);
    grid->addWidget(m_copiesHint, 2, 1);
    grid->addWidget(m_subjectLabel, 3, 0);
    grid->addWidget(m_subjectEdit, 3, 1);
    grid->addWidget(m_messageLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(m_messageEdit, 4, 1);
    grid->addWidget(m_messageMark, 4, 2, Qt::AlignTop);
    auto *legend = new QHBoxLayout;
    legend->addWidget(m_requiredMark);
    legend->addWidget(m_requiredLabel);
    legend->addStretch(1);
    grid->addLayout(legend, 5, 0, 1, 2);
    grid->addWidget(m_sendButton, 6, 0, 1, 3);
    grid->addWidget(m_sentStatus, 7, 0, 1, 3);
    grid->setRowStretch(4, 1);

    // A contact book of any length or line length opens at once: its items are made
    // from the file's bytes only when the list drops down, and the box is not sized to
    // the longest one.
    m_recipientBox->setModel(new ContactItemsModel(m_recipientBox));
    // Guarded cast: the uniform-size setting applies only when the popup view is a QListView.
    if (auto *list = qobject_cast<QListView *>(m_recipientBox->view()))
        list->setUniformItemSizes(true);
    // The box is sized for 24 characters rather than for its longest item.
    m_recipientBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_recipientBox->setMinimumContentsLength(24);
    // Starts with no contact chosen and an empty edit line.
    m_recipientBox->setCurrentIndex(-1);
    m_recipientBox->setEditText(QString());

    connect(m_sendButton, &QPushButton::clicked, this, &SendMessageWindow::sendMessage);
    // A message that could not go (the bot offline) is told without stopping anything.
    connect(m_sender, &OperatorMessage::sent, this, [this](const QString &number, bool ok) {
        // Updated for every result, success or not; %1 is replaced by the number.
        m_sentStatus->setText((ok ? SentText : SendFailed).arg(number));
        // Only failures also raise a warning dialog.
        if (!ok)
            Dialogs::instance().notify(QString(), SendFailed.arg(number), Dialogs::Icon::Warning,
                                       QStringLiteral("send message"));
    });
}

void SendMessageWindow::setRecipient(const QString &recipient)
{
    m_recipientBox->setEditText(recipient);
}

void SendMessageWindow::setSubject(const QString &subject)
{
    m_subjectEdit->setText(subject);
}

void SendMessageWindow::setMessage(const QString &message)
{
    m_messageEdit->setPlainText(message);
}

void SendMessageWindow::takeDraft(const MessageDraft &draft)
{
    setRecipient(draft.recipient);
    setSubject(draft.subject);
    // A draft without a message leaves the current message text untouched.
    if (draft.message)
        setMessage(*draft.message);
}

QString SendMessageWindow::recipient() const
{
    // The public getter returns the resolved recipient, not the shown text.
    return recipientText();
}

QString SendMessageWindow::recipientText() const
{
    const QString typed = m_recipientBox->currentText();
    const int chosen = m_recipientBox->currentIndex();
    // A chosen item counts only while the edit text still equals its shown text. If the operator
    // edits after choosing, the typed text wins; otherwise the full text stored under FullTextRole
    // is returned.
    if (chosen >= 0 && typed == m_recipientBox->itemText(chosen))
        return m_recipientBox->itemData(chosen, ContactItemsModel::FullTextRole).toString();
    return typed;
}

QString SendMessageWindow::subject() const
{
    return m_subjectEdit->text();
}

QString SendMessageWindow::message() const
{
    return m_messageEdit->toPlainText();
}

void SendMessageWindow::sendMessage()
{
    // The newlines are converted before the empty check, so an empty editor still counts as empty.
    const QString message = m_messageEdit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString recipient = recipientText();
    // A missing recipient or message sends nothing and sets no status or dialog.
    if (recipient.isEmpty() || message.isEmpty())
        return;
    m_sender->send(recipient, m_copiesEdit->text(), m_subjectEdit->text(), message);
    // The box is read for the send before it is rewritten, so the send uses the text as typed.
    m_copiesEdit->setText(OperatorMessage::closedCopies(m_copiesEdit->text()));
}
