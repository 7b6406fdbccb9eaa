#pragma once

#include "platform/messagedraft.h"

#include <QWidget>

class ClickLabel;
class QLabel;

// "О программе": the program's name and versions, its web site, thanks, and a contact
// that fills the send-message window.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form8";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NameLabel[] = "Label1";
        static constexpr char SloganLabel[] = "Label2";
        static constexpr char VersionLabel[] = "Label3";
        static constexpr char CoreVersionLabel[] = "Label4";
        static constexpr char SiteLink[] = "Label8";
        static constexpr char ThanksLabel[] = "Label10";
        static constexpr char ProposalLabel[] = "Label14";
        static constexpr char ContactLabel[] = "Label15";
        static constexpr char AuthorLink[] = "Label16";
        static constexpr char CloseLink[] = "Label17";
        static constexpr char MailLabel[] = "Label18";
    };
    static inline const QString Caption = QStringLiteral("О программе");

    explicit AboutWindow(ComposeMessage compose, QWidget *parent = nullptr);

private:
    // The contact: recipient and subject into the send-message window.
    void writeToAuthor();
    // Hides the window; it stays as it is.
    void hideWindow();
    // Opens the web site in the operator's browser.
    void openSite();

    QLabel *m_nameLabel = nullptr;        // "Label1": the program's name
    QLabel *m_sloganLabel = nullptr;      // "Label2": "Интеллектуальный бот для вас"
    QLabel *m_versionLabel = nullptr;     // "Label3": "Версия: 1.9"
    QLabel *m_coreVersionLabel = nullptr; // "Label4": "Версия ядра: 1.0"
    ClickLabel *m_siteLink = nullptr;     // "Label8": the web site
    QLabel *m_thanksLabel = nullptr;      // "Label10": thanks
    QLabel *m_proposalLabel = nullptr;    // "Label14": where to send proposals
    QLabel *m_contactLabel = nullptr;     // "Label15": "ICQ       :"
    ClickLabel *m_authorLink = nullptr;   // "Label16": the contact number
    QLabel *m_mailLabel = nullptr;        // "Label18": e-mail
    ClickLabel *m_closeLink = nullptr;    // "Label17": "Закрыть"

    ComposeMessage m_compose;
};
