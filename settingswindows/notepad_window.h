#pragma once

#include "settingswindows/featureboxes.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WindowHost;

// The notepad window "Блокнот": the notepad's switch, which acts at once, the notes of
// the users, and the help about the notepad put into a command's answer.
class NotepadWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form23";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char EnabledBox[] = "Check1";
        static constexpr char OwnersBox[] = "Combo1";
        static constexpr char ViewButton[] = "Command1";
        static constexpr char HelpButton[] = "Command2";
        static constexpr char DescriptionLabel[] = "Label1";
        static constexpr char UsageLabel[] = "Label2";
        static constexpr char WriteCommandLabel[] = "Label3";
        static constexpr char ReadCommandLabel[] = "Label4";
        static constexpr char TopLine[] = "Line1";
        static constexpr char MiddleLine[] = "Line2";
        static constexpr char NoteBox[] = "Text1";
    };
    explicit NotepadWindow(WindowHost &windows, QWidget *parent = nullptr);

private:
    void load();
    // The box was clicked: the switch file is written or deleted.
    void switchNotepad();
    // "Просмотреть": the chosen number's note.
    void showNote();
    // The help embedding window, set to the notepad's help.
    void embedHelp();

    QLabel *m_descriptionLabel = nullptr;  // Label1
    QCheckBox *m_enabledBox = nullptr;     // Check1
    QFrame *m_topLine = nullptr;           // Line1
    QLabel *m_usageLabel = nullptr;        // Label2
    QLabel *m_writeCommandLabel = nullptr; // Label3
    QLabel *m_readCommandLabel = nullptr;  // Label4
    QFrame *m_middleLine = nullptr;        // Line2
    QComboBox *m_ownersBox = nullptr;      // Combo1
    QPushButton *m_viewButton = nullptr;   // Command1
    QPlainTextEdit *m_noteBox = nullptr;   // Text1
    QPushButton *m_helpButton = nullptr;   // Command2

    WindowHost &m_windows;
};
