#pragma once

#include "settings/tutorial.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class WindowHost;

// "Обучение": eight steps through the settings, the commands, the groups and the log-in,
// each with a text and the window it talks about. The last Next writes the tutorial
// marker and hides the window; shown again, it starts over.
class TutorialWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form26";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NextButton[] = "Command1";
        static constexpr char BackButton[] = "Command2";
        static constexpr char Line[] = "Line1";
    };
    static inline const QString Caption = QStringLiteral("Обучение");
    static inline const QString MarkerFailedTitle = QStringLiteral("Ошибка");
    static inline const QString MarkerFailedText =
        QStringLiteral("Не удалось записать отметку о пройденном обучении (%1). При следующем запуске "
                       "программа снова предложит обучение.");
    static const QList<QString> Texts; // Label1 to Label8

    // windows must outlive the window: it shows and hides the windows the steps talk about.
    explicit TutorialWindow(WindowHost &windows, QWidget *parent = nullptr);

    const Tutorial &tutorial() const { return m_tutorial; }

protected:
    void showEvent(QShowEvent *event) override;
    // Closed before its end: the windows it squeezed get their own size back.
    void closeEvent(QCloseEvent *event) override;

private:
    // The first step again: its text, Back off.
    void startOver();
    // "Следующий шаг".
    void nextStep();
    // "Назад".
    void previousStep();

    void arrive(int step);
    void showLabel(int step);
    void placeBeside(QWidget *window);
    // Its frame tall enough for the text shown, within the main window's area.
    void fitText();
    // Notes a frame's size before the tutorial first changes it.
    void keepOwnSize(QWidget *frame);
    // The frames the tutorial resized back at the size they had before.
    void giveBackSizes();

    QList<QLabel *> m_stepLabels;        // "Label1" to "Label8"
    QPushButton *m_nextButton = nullptr; // "Command1": "Следующий шаг"
    QPushButton *m_backButton = nullptr; // "Command2": "Назад"
    QFrame *m_line = nullptr;            // "Line1"

    WindowHost &m_windows;
    Tutorial m_tutorial;
    // The size each frame had before the tutorial first made it smaller.
    QList<QPair<QPointer<QWidget>, QSize>> m_ownSizes;
};
