#pragma once

#include "settings/featuresetups.h"
#include "settingswindows/featureboxes.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowHost;

// The administrator contact window "Связь с админом": the switch and the number that
// users' "!АДМИН" messages go to, and the help about it put into a command's answer.
class AdminContactWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form24";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char EnabledBox[] = "Check1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char HelpButton[] = "Command2";
        static constexpr char NumberFrame[] = "Frame1";
        static constexpr char DescriptionLabel[] = "Label1";
        static constexpr char NumberLabel[] = "Label2";
        static constexpr char BlackListLabel[] = "Label3";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char NumberEdit[] = "Text1";
    };
    explicit AdminContactWindow(WindowHost &windows, QWidget *parent = nullptr);

private:
    void load();
    // "Применить": writes the switch and the number.
    void apply();
    // The help embedding window, set to the administrator contact's help.
    void embedHelp();

    QLabel *m_descriptionLabel = nullptr; // Label1
    QCheckBox *m_enabledBox = nullptr;    // Check1
    QFrame *m_numberFrame = nullptr;      // Frame1
    QLabel *m_numberLabel = nullptr;      // Label2
    QLineEdit *m_numberEdit = nullptr;    // Text1
    QLabel *m_blackListLabel = nullptr;   // Label3
    QFrame *m_topLine = nullptr;          // Line1
    QFrame *m_bottomLine = nullptr;       // Line2
    QPushButton *m_applyButton = nullptr; // Command1
    QPushButton *m_helpButton = nullptr;  // Command2

    WindowHost &m_windows;
    AdminContactSetup m_setup;
};
