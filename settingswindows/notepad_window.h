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
