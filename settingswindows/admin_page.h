#pragma once

#include "settings/adminsettings.h"
#include "settingswindows/logicpage.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The administrator page "Администраторский раздел" of the settings window: the number
// and password of the power commands. It shows AdminSettings; the answer engine obeys
// what "Применить" stored from the next message on.
class AdminPage : public LogicPage<AdminSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char NumberLabel[] = "Label2";
        static constexpr char PasswordLabel[] = "Label3";
        static constexpr char NoPasswordHint[] = "Label4";
        static constexpr char PasswordHint[] = "Label5";
        static constexpr char ExamplesLabel[] = "Label6";
        static constexpr char PowerOffExample[] = "Label7";
        static constexpr char RebootExample[] = "Label8";
        static constexpr char PowerOffPasswordExample[] = "Label9";
        static constexpr char RebootPasswordExample[] = "Label10";
        static constexpr char NoBlankHint[] = "Label11";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char NumberBox[] = "Text1";
        static constexpr char PasswordBox[] = "Text2";
    };
    static inline const QString Title = QStringLiteral("Администраторский раздел");

    explicit AdminPage(QWidget *parent = nullptr);

private:
    // "Применить".
    void storeSettings();

    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr;                   // "Label1"
    QLabel *m_numberLabel = nullptr;             // "Label2"
    QLineEdit *m_numberBox = nullptr;            // "Text1"
    QLabel *m_passwordLabel = nullptr;           // "Label3"
    QLineEdit *m_passwordBox = nullptr;          // "Text2"
    QLabel *m_noPasswordHint = nullptr;          // "Label4"
    QLabel *m_passwordHint = nullptr;            // "Label5"
    QLabel *m_examplesLabel = nullptr;           // "Label6"
    QLabel *m_powerOffExample = nullptr;         // "Label7"
    QLabel *m_rebootExample = nullptr;           // "Label8"
    QLabel *m_powerOffPasswordExample = nullptr; // "Label9"
    QLabel *m_rebootPasswordExample = nullptr;   // "Label10"
    QLabel *m_noBlankHint = nullptr;             // "Label11"
    QPushButton *m_applyButton = nullptr;        // "Command1"
    QFrame *m_frame = nullptr;                   // "Shape1"
    QFrame *m_topLine = nullptr;                 // "Line1"
    QFrame *m_bottomLine = nullptr;              // "Line2"
};
