#pragma once

#include "core/windowkeys.h"
#include <QWidget>

class CommandWizard;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class WindowHost;

// Step 1 of the command wizard, "Добавление команды. Шаг 1.": the name, the group and
// the kind of answer; in change mode also the delete. It hands over to step 2
// (AnswerPagesWindow).
class CommandWizardWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::CommandWizard;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NameLabel[] = "Label1";
        static constexpr char NameBox[] = "Text1";
        static constexpr char GroupLabel[] = "Label2";
        static constexpr char GroupBox[] = "Combo1";
        static constexpr char SpecialCharactersNote[] = "Label4";
        static constexpr char CommonGroupNote[] = "Label3";
        static constexpr char TextOption[] = "Option1";
        static constexpr char FileOption[] = "Option2";
        static constexpr char DownloadOption[] = "Option4";
        static constexpr char ProgramOption[] = "Option3";
        static constexpr char RandomOption[] = "Option8";
        static constexpr char DeleteOption[] = "Option7";
        static constexpr char ProceedButton[] = "Command1";
    };
    static inline const QString ContinueCaption = QStringLiteral("Продолжить >>");
    static inline const QString ChangeCaption = QStringLiteral("Изменить");
    static inline const QString DeleteCaption = QStringLiteral("Удалить");

    CommandWizardWindow(CommandWizard &wizard, WindowHost &windows, QWidget *parent = nullptr);

    // The two entries: a new command for the group; the named command of the group.
    // Both read the group list again and clear a delete choice left from before.
    void startAddCommand(const QString &group);
    void startChangeCommand(const QString &group, const QString &name);

private:
    void fillGroups(const QString &group);
    void clearDeleteChoice();
    void optionChosen(QRadioButton *option);
    // The proceed button is enabled exactly while a name, a group and an option are given.
    void updateProceedButton();
    // "Продолжить >>" (or "Изменить"): hands the command over to step 2; "Удалить":
    // deletes it.
    void proceed();

    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_nameBox = nullptr;
    QLabel *m_groupLabel = nullptr;
    QComboBox *m_groupBox = nullptr;
    QLabel *m_specialCharactersNote = nullptr;
    QLabel *m_commonGroupNote = nullptr;
    QRadioButton *m_textOption = nullptr;
    QRadioButton *m_fileOption = nullptr;
    QRadioButton *m_downloadOption = nullptr;
    QRadioButton *m_programOption = nullptr;
    QRadioButton *m_randomOption = nullptr;
    QRadioButton *m_deleteOption = nullptr;
    QPushButton *m_proceedButton = nullptr;

    CommandWizard &m_wizard;
    WindowHost &m_windows;
    QButtonGroup *m_options = nullptr;
};
