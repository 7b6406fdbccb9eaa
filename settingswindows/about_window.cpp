/*
 * Builds the about window from word-wrapped labels, three of them clickable. The site and author
 * links show the configured contact or NotConfigured, and the close link hides the window. The
 * label texts are read once, at construction. Each click reads its contact again and, when it is
 * missing or invalid, shows the text telling where to configure it instead of acting. The author
 * click hands a draft to the compose callback given at construction.
 */
#include "settingswindows/about_window.h"

#include "platform/dialogs.h"
#include "platform/webopener.h"
#include "settings/supportcontacts.h"
#include "windowkit/windowkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A template, so the same helper makes both QLabel and ClickLabel; either one gets its object name
// and word wrap.
template<typename Label = QLabel> Label *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = WindowKit::named(new Label(text, parent), name);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutWindow::AboutWindow(ComposeMessage compose, QWidget *parent)
    : QWidget(parent)
    , m_compose(std::move(compose))
{
    setWindowTitle(Caption);

    m_nameLabel = makeLabel(this, Controls::NameLabel, QStringLiteral("Korvane"));
    QFont large = m_nameLabel->font();
    // The name is drawn bold at two and a half times the inherited size: 8 points become 20.
    large.setPointSizeF(large.pointSizeF() * 2.5);
    large.setBold(true);
    m_nameLabel->setFont(large);
    m_sloganLabel = makeLabel(this, Controls::SloganLabel, QStringLiteral("Интеллектуальный бот для вас"));
    m_versionLabel = makeLabel(this, Controls::VersionLabel, QStringLiteral("Версия: 1.9"));
    m_coreVersionLabel = makeLabel(this, Controls::CoreVersionLabel, QStringLiteral("Версия ядра: 1.0"));
    m_siteLink =
        makeLabel<ClickLabel>(this, Controls::SiteLink, SupportContacts::shown(SupportContacts::Site));
    m_thanksLabel = makeLabel(this, Controls::ThanksLabel,
                              QStringLiteral("Спасибо всем, кто испытывал бота, находил ошибки и присылал "
                                             "пожелания."));
    m_proposalLabel = makeLabel(this, Controls::ProposalLabel,
                                QStringLiteral("Если вам есть, что предложить обращайтесь на :"));
    m_contactLabel = makeLabel(this, Controls::ContactLabel, QStringLiteral("ICQ       :"));
    m_authorLink =
        makeLabel<ClickLabel>(this, Controls::AuthorLink, SupportContacts::shown(SupportContacts::AuthorUin));
    m_mailLabel = makeLabel(this, Controls::MailLabel,
                            QStringLiteral("E-mail: ") + SupportContacts::shown(SupportContacts::AuthorMail));
    m_closeLink = makeLabel<ClickLabel>(this, Controls::CloseLink, QStringLiteral("Закрыть"));

    auto *contact = new QHBoxLayout;
    contact->addWidget(m_contactLabel);
    contact->addWidget(m_authorLink, 1);
    auto *layout = new QVBoxLayout(this);
    // ClickLabel derives from QLabel, and the cast gives the braced list the single element type
    // QLabel *.
    for (QLabel *label : {m_nameLabel, m_sloganLabel, m_versionLabel, m_coreVersionLabel,
                          static_cast<QLabel *>(m_siteLink), m_thanksLabel, m_proposalLabel})
        layout->addWidget(label);
    layout->addLayout(contact);
    layout->addWidget(m_mailLabel);
    layout->addStretch();
    // The close link sits alone at the bottom right, below the stretch.
    layout->addWidget(m_closeLink, 0, Qt::AlignRight);

    connect(m_authorLink, &ClickLabel::clicked, this, &AboutWindow::writeToAuthor);
    connect(m_closeLink, &ClickLabel::clicked, this, &AboutWindow::hideWindow);
    connect(m_siteLink, &ClickLabel::clicked, this, &AboutWindow::openSite);
}

void AboutWindow::writeToAuthor()
{
    // Read again here, not taken from the label, so the label's NotConfigured text is never used
    // as a number.
    const std::optional<QString> uin = SupportContacts::value(SupportContacts::AuthorUin);
    if (!uin) {
        Dialogs::instance().message(QString(), SupportContacts::NoAuthorUinText, Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
        return;
    }
    // With no compose callback given, a valid number does nothing.
    if (m_compose)
        m_compose(SupportTopics::contactDraft(*uin));
}

void AboutWindow::hideWindow()
{
    WindowKit::hideInFrame(this);
}

void AboutWindow::openSite()
{
    const std::optional<QString> site = SupportContacts::value(SupportContacts::Site);
    if (!site) {
        Dialogs::instance().message(QString(), SupportContacts::NoSiteText, Dialogs::Icon::Information,
                                    Dialogs::Buttons::Ok);
        return;
    }
    // An address the browser cannot open gets its own warning naming the address.
    if (!WebOpener::instance().open(*site)) {
        Dialogs::instance().message(SupportContacts::OpenFailedTitle,
                                    SupportContacts::OpenFailedText.arg(*site), Dialogs::Icon::Warning,
                                    Dialogs::Buttons::Ok);
    }
}
