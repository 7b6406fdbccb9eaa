/*
 * Builds the login window: number and masked password fields, a remember box and a login button in
 * a grid, with Enter in either field clicking the button. A submission goes through LoginForm,
 * which decides the outcome. The button's enabled state guards against a second attempt, and in
 * this file only a bad number or showLogin turns it back on. showLogin fills the fields and may
 * lock them for a log-in started elsewhere. The remembered login is offered whenever the window,
 * or its MDI frame, becomes active, unless the fields are locked.
 */
#include "connectionwindows/login_window.h"

#include "platform/dialogs.h"
#include "session/icqsession.h"
#include "windowkit/passwordfield.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

LoginWindow::LoginWindow(IcqSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_form(session)
{
    // The object name is the roster key that the install code registers the window under.
    setObjectName(QLatin1String(RosterKey));
    setWindowTitle(QStringLiteral("Вход"));

    m_numberLabel = new QLabel(QStringLiteral("Номер  :"), this);
    m_numberLabel->setObjectName(QLatin1String(Controls::NumberLabel));
    m_numberEdit = new QLineEdit(this);
    m_numberEdit->setObjectName(QLatin1String(Controls::NumberEdit));
    m_numberLabel->setBuddy(m_numberEdit);

    m_passwordLabel = new QLabel(QStringLiteral("Пароль :"), this);
    m_passwordLabel->setObjectName(QLatin1String(Controls::PasswordLabel));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QLatin1String(Controls::PasswordEdit));
    maskWithAsterisks(m_passwordEdit);
    m_passwordLabel->setBuddy(m_passwordEdit);

    m_rememberBox = new QCheckBox(QStringLiteral("Запомнить пароль"), this);
    m_rememberBox->setObjectName(QLatin1String(Controls::RememberBox));
    m_loginButton = new QPushButton(QStringLiteral("Войти"), this);
    m_loginButton->setObjectName(QLatin1String(Controls::LoginButton));

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_numberLabel, 0, 0);
    layout->addWidget(m_numberEdit, 0, 1);
    layout->addWidget(m_passwordLabel, 1, 0);
    layout->addWidget(m_passwordEdit, 1, 1);
    layout->addWidget(m_rememberBox, 2, 0, 1, 2);
    layout->addWidget(m_loginButton, 3, 0, 1, 2, Qt::AlignRight);

    connect(m_loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(m_numberEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);

    // Loading the window gives the button its one attempt.
    m_loginButton->setEnabled(true);
}

void LoginWindow::showLogin(const Credentials &credentials, bool locked)
{
    // Kept so offerRememberedLogin does not overwrite credentials shown for a locked log-in.
    m_locked = locked;
    m_numberEdit->setText(credentials.number);
    m_passwordEdit->setText(credentials.password);
    m_numberEdit->setEnabled(!locked);
    m_passwordEdit->setEnabled(!locked);
    m_loginButton->setEnabled(!locked);
}

void LoginWindow::offerRememberedLogin()
{
    if (m_locked)
        return;
    // Without a remembered login the fields keep whatever they hold.
    if (const std::optional<LoginForm::Credentials> login = m_form.rememberedLogin()) {
        m_numberEdit->setText(login->number);
        m_passwordEdit->setText(login->password);
    }
}

void LoginWindow::logIn()
{
    // A call while the button is off, such as a second Enter press, does nothing.
    if (!m_loginButton->isEnabled())
        return;
    // Switched off before submitting, so a started log-in keeps it off and cannot be submitted
    // twice.
    m_loginButton->setEnabled(false);
    switch (m_form.submit(m_numberEdit->text(), m_passwordEdit->text(), m_rememberBox->isChecked())) {
    case LoginForm::Outcome::Started:
        emit loginStarted(m_form.slot());
        break;
    case LoginForm::Outcome::NoDistributionList:
        // The button stays disabled until the window is loaded again.
        Dialogs::instance().message(LoginForm::DistributionTitle, LoginForm::DistributionText,
                                    Dialogs::Icon::Information);
        emit distributionPageRequested();
        break;
    case LoginForm::Outcome::BadNumber:
        Dialogs::instance().message(LoginForm::ErrorTitle, LoginForm::BadNumberText, Dialogs::Icon::Critical);
        // Only a bad number hands the button back at once, so the operator can correct the number
        // and retry.
        m_loginButton->setEnabled(true);
        break;
    }
}

bool LoginWindow::event(QEvent *event)
{
    // A top-level window becomes active.
    if (event->type() == QEvent::WindowActivate && isWindow())
        offerRememberedLogin();
    // Every event still reaches QWidget's own handling.
    return QWidget::event(event);
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Inside the main window the MDI frame is the window that becomes active.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    // The check against the last frame connects each frame once; without it, every new show would
    // add another connection and offer the login repeatedly.
    if (frame && frame != m_frame) {
        m_frame = frame;
        connect(frame, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                    // Only the change into the active state counts, not other state changes while
                    // it stays active.
                    if (newState.testFlag(Qt::WindowActive) && !oldState.testFlag(Qt::WindowActive))
                        offerRememberedLogin();
                });
        // A frame that is already active when the window is shown sends no change, so the login is
        // offered now.
        if (frame->windowState().testFlag(Qt::WindowActive))
            offerRememberedLogin();
    }
}
