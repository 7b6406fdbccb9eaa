#pragma once

#include "connection/loginform.h"
#include "core/windowkeys.h"

#include <QWidget>

class IcqSession;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;

// The login window "Вход": the main bot's number and password and the button that
// logs it in. It only shows and forwards; the session lives on without it.
class LoginWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::Login;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char RememberBox[] = "Check1";
        static constexpr char LoginButton[] = "Command1";
        static constexpr char NumberLabel[] = "Label1";
        static constexpr char PasswordLabel[] = "Label2";
        static constexpr char NumberEdit[] = "Text1";
        static constexpr char PasswordEdit[] = "Text2";
    };
    explicit LoginWindow(IcqSession &session, QWidget *parent = nullptr);

    // Shows a log-in in the boxes. Locked: the boxes and the button are off, as for a
    // log-in the program started itself; unlocked: all three are usable. The session's
    // login state is not touched: a log-in starts only from the button or the session.
    void showLogin(const Credentials &credentials, bool locked);
    bool isLocked() const { return m_locked; }

    // Each time the window becomes active: the boxes show the remembered login, unless
    // they show a log-in the program started.
    void offerRememberedLogin();

    IcqSession &session() const { return m_session; }

signals:
    // The distribution list is empty: the settings window should open on its distribution page.
    void distributionPageRequested();
    // The button started the log-in of the bot on this slot.
    void loginStarted(int slot);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The button: one attempt per load of the window.
    void logIn();

    QLabel *m_numberLabel = nullptr;      // "Label1"
    QLineEdit *m_numberEdit = nullptr;    // "Text1": the ICQ number
    QLabel *m_passwordLabel = nullptr;    // "Label2"
    QLineEdit *m_passwordEdit = nullptr;  // "Text2": the password
    QCheckBox *m_rememberBox = nullptr;   // "Check1"
    QPushButton *m_loginButton = nullptr; // "Command1"
    IcqSession &m_session;
    LoginForm m_form;
    QMdiSubWindow *m_frame = nullptr; // the MDI frame we were activated through, once connected
    bool m_locked = false;
};
