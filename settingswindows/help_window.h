#pragma once

#include <QWidget>

class QKeyEvent;
class QPlainTextEdit;

// "Помощь": the help file "\Помощь.txt" shown whole, in a window of its own. The file
// is read when the window loads; a missing file is said in the window.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form27";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char HelpText[] = "Text1";
    };
    static inline const QString Caption = QStringLiteral("Помощь");

    explicit HelpWindow(QWidget *parent = nullptr);

    // A page of the help text at once.
    QSize sizeHint() const override { return {640, 480}; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Reads the help file into the window.
    void loadHelp();

    QPlainTextEdit *m_helpText = nullptr; // "Text1"
};
