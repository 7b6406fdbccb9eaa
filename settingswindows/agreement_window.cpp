/*
 * Shows the licence text in a modal dialog with two buttons and ends the program on every way out.
 * Accepting writes the agreement marker, shows a notice and ends; declining, Escape and closing
 * the window end at once. Every end goes through endProgram, which m_ending lets run only once per
 * window. endProgram calls a process-wide hook that tests can replace through setEndProgram.
 */
#include "settingswindows/agreement_window.h"

#include "files/agreement.h"
#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// exit() alone does nothing when no event loop runs, so a queued call repeats it once the
// application's loop starts processing events.
void defaultEndProgram()
{
    QCoreApplication::exit(0);
    // At start-up the main loop may not run yet: end it as soon as it does.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// The hook lives in a function-local static made on first use, so every window shares it and
// setEndProgram changes it for all of them.
AgreementWindow::EndProgram &endProgramHook()
{
    static AgreementWindow::EndProgram hook = defaultEndProgram;
    return hook;
}

} // namespace

const QString AgreementWindow::LicenceText = QStringLiteral(
    "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ\n"
    "\n"
    "1. Программа Korvane (далее «программа») предоставляется бесплатно, «как есть», без каких-либо "
    "гарантий. Автор не отвечает за убытки, сбои и потерю данных, вызванные её использованием.\n"
    "\n"
    "2. Вы вправе устанавливать программу и пользоваться ею на любом числе компьютеров.\n"
    "\n"
    "3. Вы отвечаете за всё, что бот отправляет от ваших ICQ номеров: запрещается использовать "
    "программу для рассылки спама, оскорблений и сведений, нарушающих закон или права других людей, "
    "а также нарушать правила сети ICQ.\n"
    "\n"
    "4. Пароли ботов хранятся в папке программы. Ограничьте доступ к ней другим пользователям "
    "компьютера.\n"
    "\n"
    "5. Запрещается выдавать программу или её части за свою разработку и распространять её за плату.\n"
    "\n"
    "Нажимая «Принимаю условия», вы подтверждаете, что прочитали соглашение и согласны с ним. Если вы не "
    "согласны, нажмите «НЕ Принимаю условия»: программа будет закрыта.");

AgreementWindow::AgreementWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QLatin1String(RosterKey));
    setWindowTitle(Caption);
    setModal(true);

    m_licenceText = new QPlainTextEdit(LicenceText, this);
    m_licenceText->setTabChangesFocus(true);
    m_licenceText->setObjectName(QLatin1String(Controls::LicenceText));
    m_licenceText->setReadOnly(true);
    m_licenceText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_acceptButton = new QPushButton(QStringLiteral("Принимаю условия"), this);
    m_acceptButton->setObjectName(QLatin1String(Controls::AcceptButton));
    // With auto-default off, Enter in the dialog presses neither button, so agreeing or declining
    // needs a deliberate click.
    m_acceptButton->setAutoDefault(false);
    m_declineButton = new QPushButton(QStringLiteral("НЕ Принимаю условия"), this);
    m_declineButton->setObjectName(QLatin1String(Controls::DeclineButton));
    m_declineButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_declineButton);
    auto *layout = new QVBoxLayout(this);
    // Stretch 1 gives the text all extra height; the button row keeps its own.
    layout->addWidget(m_licenceText, 1);
    layout->addLayout(buttons);

    connect(m_acceptButton, &QPushButton::clicked, this, &AgreementWindow::acceptAgreement);
    connect(m_declineButton, &QPushButton::clicked, this, &AgreementWindow::declineAgreement);

    m_agreementAccepted = false;
}

void AgreementWindow::acceptAgreement()
{
    // After the program has been told to end, another press of "Принимаю условия" writes nothing
    // and shows nothing.
    if (m_ending)
        return;
    const TextFile::Result written = Agreement::writeMarker();
    if (!written) {
        // The program ends as after any answer: the next start asks again.
        Dialogs::instance().message(MarkerFailedTitle, MarkerFailedText.arg(written.error),
                                    Dialogs::Icon::Critical, Dialogs::Buttons::Ok);
        endProgram();
        return;
    }
    // The box of the accepted agreement carries neither title nor text.
    Dialogs::instance().message(QString(), QString(), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    endProgram();
}

void AgreementWindow::declineAgreement()
{
    endProgram();
}

void AgreementWindow::setEndProgram(EndProgram endProgram)
{
    // An empty std::function, such as one made from nullptr, puts the default back, so the hook is
    // never left empty.
    endProgramHook() = endProgram ? std::move(endProgram) : EndProgram(defaultEndProgram);
}

void AgreementWindow::closeEvent(QCloseEvent *event)
{
    if (!m_agreementAccepted)
        endProgram();
    // The end request comes first; QDialog then handles the event as usual.
    QDialog::closeEvent(event);
}

void AgreementWindow::reject()
{
    endProgram();
    QDialog::reject();
}

void AgreementWindow::endProgram()
{
    // Once is enough: closing the window after a button must not end it a second time.
    if (m_ending)
        return;
    // The flag is set before the hook runs, so a hook that closes the window and re-enters
    // closeEvent or reject ends nothing a second time.
    m_ending = true;
    endProgramHook()();
}
