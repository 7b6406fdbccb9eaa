#pragma once

#include "core/windowkeys.h"
#include "platform/messagedraft.h"

#include <QWidget>

class OperatorMessage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class IcqSession;

// "Послать сообщение": a message written by hand goes from the main bot to a number,
// with an optional subject and copies to further numbers.
// Windows of other libraries (support, about) fill the boxes through MessageDraftTarget.
class SendMessageWindow : public QWidget, public MessageDraftTarget
{
    Q_OBJECT
    Q_INTERFACES(MessageDraftTarget)
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::SendMessage;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char RecipientLabel[] = "Label1";
        static constexpr char RecipientBox[] = "Combo1";
        static constexpr char RecipientMark[] = "Label7";
        static constexpr char CopiesLabel[] = "Label2";
        static constexpr char CopiesBox[] = "Text2";
        static constexpr char CopiesHint[] = "Label3";
        static constexpr char SubjectLabel[] = "Label4";
        static constexpr char SubjectBox[] = "Text3";
        static constexpr char MessageLabel[] = "Label5";
        static constexpr char MessageEdit[] = "Text4";
        static constexpr char MessageMark[] = "Label6";
        static constexpr char RequiredMark[] = "Label8";
        static constexpr char RequiredLabel[] = "Label9";
        static constexpr char SendButton[] = "Command1";
        static constexpr char SentStatusLabel[] = "sentStatus";
    };

    // %1: the number the message or a copy could not go to.
    static inline const QString SendFailed = QStringLiteral("Сообщение на номер %1 отправить не удалось.");
    // %1: the number the message or a copy went to; shown under the button.
    static inline const QString SentText = QStringLiteral("Сообщение на номер %1 отправлено.");

    explicit SendMessageWindow(IcqSession &session, QWidget *parent = nullptr);

    // Other windows fill the boxes; the window reads them when the operator sends.
    void setRecipient(const QString &recipient);
    void setSubject(const QString &subject);
    void setMessage(const QString &message);
    QString recipient() const;
    QString subject() const;
    QString message() const;
    // Sets the recipient and subject, and the message when the draft has one.
    void takeDraft(const MessageDraft &draft) override;

    OperatorMessage &sender() { return *m_sender; }

private:
    void sendMessage(); // "Отправить сообщение (я)"

    QLabel *m_recipientLabel = nullptr;
    QComboBox *m_recipientBox = nullptr;
    QLabel *m_recipientMark = nullptr;
    QLabel *m_copiesLabel = nullptr;
    QLineEdit *m_copiesEdit = nullptr;
    QLabel *m_copiesHint = nullptr;
    QLabel *m_subjectLabel = nullptr;
    QLineEdit *m_subjectEdit = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPlainTextEdit *m_messageEdit = nullptr;
    QLabel *m_messageMark = nullptr;
    QLabel *m_requiredMark = nullptr;
    QLabel *m_requiredLabel = nullptr;
    QPushButton *m_sendButton = nullptr;
    QLabel *m_sentStatus = nullptr; // what became of the last message or copy

    // The recipient as typed, or the whole contact item chosen (an item may be shown cut).
    QString recipientText() const;

    OperatorMessage *m_sender = nullptr;
};
