#pragma once

#include "settings/autologinsettings.h"
#include "settingswindows/logicpage.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The auto-login page "Автовход" of the settings window: auto-login on or off and the
// number and password it logs in with. It shows AutoLoginSettings and forwards its
// "Применить"; a number the log-in cannot take is refused with a box.
class AutoLoginPage : public LogicPage<AutoLoginSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char AutoLoginBox[] = "Check1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char NumberLabel[] = "Label3";
        static constexpr char PasswordLabel[] = "Label4";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char NumberBox[] = "Text1";
        static constexpr char PasswordBox[] = "Text2";
    };
    static inline const QString Title = QStringLiteral("Автовход");

    explicit AutoLoginPage(QWidget *parent = nullptr);

private:
    // "Применить": checks the number, then stores the page scrambled.
    void storeSettings();

    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr;            // "Label1"
    QLabel *m_intro = nullptr;            // "Label2"
    QCheckBox *m_autoLoginBox = nullptr;  // "Check1"
    QLabel *m_numberLabel = nullptr;      // "Label3"
    QLineEdit *m_numberBox = nullptr;     // "Text1"
    QLabel *m_passwordLabel = nullptr;    // "Label4"
    QLineEdit *m_passwordBox = nullptr;   // "Text2"
    QPushButton *m_applyButton = nullptr; // "Command1"
    QFrame *m_frame = nullptr;            // "Shape1"
    QFrame *m_topLine = nullptr;          // "Line1"
    QFrame *m_bottomLine = nullptr;       // "Line2"
};
