#pragma once

#include "core/windowkeys.h"
#include "platform/messagedraft.h"

#include <QList>
#include <QWidget>

class ClickLabel;
class QLabel;

// "Тех. поддержка": the support contacts and four topics; a click on a topic fills the
// send-message window to the support with the topic's subject and message template.
class SupportWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form4";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char InvitationLabel[] = "Label1";
        static constexpr char IcqLabel[] = "Label2";
        static constexpr char ForumLabel[] = "Label3";
        static constexpr char MailLabel[] = "Label4";
        static constexpr char TopicHintLabel[] = "Label9";
        // The topics' links, in SupportTopics::all()'s order.
        static constexpr const auto &BugTopicLink = WindowKeys::SupportTopicLinks::Bug;
        static constexpr const auto &GrammarTopicLink = WindowKeys::SupportTopicLinks::GrammarMistake;
        static constexpr const auto &QuestionTopicLink = WindowKeys::SupportTopicLinks::Question;
        static constexpr const auto &SuggestionTopicLink = WindowKeys::SupportTopicLinks::Suggestion;
    };
    static inline const QString Caption = QStringLiteral("Тех. поддержка");

    explicit SupportWindow(ComposeMessage compose, QWidget *parent = nullptr);

private:
    // The topic's draft into the send-message window to the support.
    void composeTopic(int topic);

    QLabel *m_invitationLabel = nullptr; // Label1: the invitation
    QLabel *m_icqLabel = nullptr;        // Label2: ICQ
    QLabel *m_forumLabel = nullptr;      // Label3: forum
    QLabel *m_mailLabel = nullptr;       // Label4: e-mail
    QLabel *m_topicHintLabel = nullptr;  // Label9: "Щёлкните ..."
    QList<ClickLabel *> m_topicLabels;   // Label5 to Label8

    ComposeMessage m_compose;
};
