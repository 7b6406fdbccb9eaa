#pragma once

#include "settings/featuresetups.h"
#include "settingswindows/featureboxes.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class WindowHost;

// The vote window "Голосования": one vote at a time, set up from a question and its
// options, counted in the results window and ended by deleting its files. Editing:
// add, delete and apply enabled; running: results and end enabled.
class VoteWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form39";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char AddButton[] = "Command1";
        static constexpr char DeleteButton[] = "Command2";
        static constexpr char ApplyButton[] = "Command3";
        static constexpr char ResultsButton[] = "Command4";
        static constexpr char EndButton[] = "Command5";
        static constexpr char QuestionLabel[] = "Label1";
        static constexpr char OptionsLabel[] = "Label2";
        static constexpr char Line[] = "Line1";
        static constexpr char OptionsList[] = "List1";
        static constexpr char QuestionShape[] = "Shape1";
        static constexpr char OptionsShape[] = "Shape2";
        static constexpr char QuestionEdit[] = "Text1";
    };
    static inline const QString SeparatorRefusal =
        QStringLiteral("Вопрос и варианты ответов не могут содержать \":^:\": так в файле разделены поля.");

    explicit VoteWindow(WindowHost &windows, QWidget *parent = nullptr);

private:
    void load();
    void showRunning(bool running);
    QStringList options() const;

    // "Добавить": an input box asks for the option.
    void addOption();
    // "Удалить": the selected option leaves the list; nothing without a selection.
    void deleteSelectedOption();
    // "Применить": writes the vote file; the vote runs.
    void startVote();
    // "Результаты": the results window with every option's votes.
    void showResults();
    // "Закончить голосвание": after a confirmation, every file of the vote goes.
    void endVote();

    QFrame *m_questionShape = nullptr;      // Shape1
    QFrame *m_optionsShape = nullptr;       // Shape2
    QFrame *m_line = nullptr;               // Line1
    QLabel *m_questionLabel = nullptr;      // Label1
    QLineEdit *m_questionEdit = nullptr;    // Text1
    QLabel *m_optionsLabel = nullptr;       // Label2
    QListWidget *m_optionsList = nullptr;   // List1
    QPushButton *m_addButton = nullptr;     // Command1
    QPushButton *m_deleteButton = nullptr;  // Command2
    QPushButton *m_applyButton = nullptr;   // Command3
    QPushButton *m_resultsButton = nullptr; // Command4
    QPushButton *m_endButton = nullptr;     // Command5

    WindowHost &m_windows;
    VoteSetup m_setup;
};

// The results window "Результаты голосваний": one text box that the vote window fills.
class VoteResultsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form40";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ResultsBox[] = "Text1";
    };
    explicit VoteResultsWindow(QWidget *parent = nullptr);

    // The text with CR LF line ends.
    void setText(const QString &text);
    QString text() const;

private:
    QPlainTextEdit *m_resultsBox = nullptr; // Text1
};
