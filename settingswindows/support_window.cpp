/*
 * Shows the support contacts as selectable labels, with one clickable label after them for each
 * entry of SupportTopics::all(). A click on a topic passes the topic's index to composeTopic().
 * composeTopic() needs the support UIN's value: without it, the operator gets an information box;
 * with it, the topic's draft goes to the compose callback, if there is one.
 */
#include "settingswindows/support_window.h"

#include "platform/dialogs.h"
#include "settings/supportcontacts.h"
#include "windowkit/windowkit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Names the label, wraps its text, makes it selectable, adds it to the layout and returns it for
// the member pointers.
QLabel *addLabel(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &text)
{
    auto *label = WindowKit::named(new QLabel(text, parent), name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    return label;
}

} // namespace

SupportWindow::SupportWindow(ComposeMessage compose, QWidget *parent)
    : QWidget(parent)
    , m_compose(std::move(compose))
{
    setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(this);
    m_invitationLabel = addLabel(
        this, layout, Controls::InvitationLabel,
        QStringLiteral("Если у Вас возникли какие-то вопросы или проблемы с программой, обратитесь по "
                       "этим контактам:"));
    // The contacts are shown through shown(), while composeTopic() asks value() for the UIN
    // itself.
    m_icqLabel = addLabel(this, layout, Controls::IcqLabel,
                          QStringLiteral("ICQ: ") + SupportContacts::shown(SupportContacts::SupportUin));
    m_forumLabel =
        addLabel(this, layout, Controls::ForumLabel,
                 QStringLiteral("Форум: ") + SupportContacts::shown(SupportContacts::SupportForum));
    m_mailLabel = addLabel(this, layout, Controls::MailLabel,
                           QStringLiteral("E-mail: ") + SupportContacts::shown(SupportContacts::SupportMail));
    m_topicHintLabel =
        addLabel(this, layout, Controls::TopicHintLabel,
                 QStringLiteral("Щёлкните чтобы отправить сообщение, по ниже следующей теме:"));

    const QList<SupportTopic> &topics = SupportTopics::all();
    // The index, not the topic, is captured, so at click time SupportTopics::all() must still hold
    // the same topic at that index.
    for (int i = 0; i < topics.size(); ++i) {
        auto *label = new ClickLabel(topics.at(i).caption, this);
        label->setObjectName(QString::fromLatin1(topics.at(i).label));
        layout->addWidget(label);
        m_topicLabels.append(label);
        // With this as the context, the connection ends when the window is destroyed.
        connect(label, &ClickLabel::clicked, this, [this, i] { composeTopic(i); });
    }
    layout->addStretch();
}

void SupportWindow::composeTopic(int topic)
{
    const std::optional<QString> uin = SupportContacts::value(SupportContacts::SupportUin);
    if (!uin) {
        Dialogs::instance().message(QString(), SupportContacts::NoSupportUinText, Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
        return;
    }
    // An empty callback makes the click do nothing once the UIN has been found.
    if (m_compose)
        m_compose(SupportTopics::draft(SupportTopics::all().at(topic), *uin));
}
