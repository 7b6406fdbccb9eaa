#pragma once

#include "files/subbotswitch.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;

// One window of the sub-bot switch family: a check box that mirrors the sub-bot's
// switch file and a few labels with example requests. The file is read when the window
// opens and written at every click; nothing else is kept.
class SubBotSwitchWindow : public QWidget
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char SwitchBox[] = "Check1";
        static constexpr char Line[] = "Line1";
    };
    static inline const QString ErrorTitle = QStringLiteral("Ошибка");

    struct LabelText
    {
        const char *name;
        QString text;
    };

    const SubBotSwitch &switchFile() const { return m_switch; }

protected:
    SubBotSwitchWindow(const QString &caption, const QString &checkCaption, const QString &switchPath,
                       const QList<LabelText> &labelTexts, QWidget *parent);

private:
    // The box shows the file's state.
    void loadSwitch();
    // The operator's click: the file follows the box. A failed write is told, and the
    // box goes back to what the file holds.
    void applySwitch();

    QCheckBox *m_switchBox = nullptr; // Check1
    QFrame *m_line = nullptr;         // Line1
    QList<QLabel *> m_labels;         // the example requests, named as each window gives them

    SubBotSwitch m_switch;
};

// "Погодный бот": the weather forecasts.
class WeatherBotWindow : public SubBotSwitchWindow
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form44";
    // The controls' object names, as the operator's documentation has them; the switch
    // and its line come with the family.
    struct Controls : SubBotSwitchWindow::Controls
    {
        static constexpr char SourceLabel[] = "Label1";
        static constexpr char ExampleLabel[] = "Label2";
        static constexpr char RequestPatternLabel[] = "Label3";
        static constexpr char RequestExampleLabel[] = "Label4";
    };
    static inline const QString Caption = QStringLiteral("Погодный бот");
    explicit WeatherBotWindow(QWidget *parent = nullptr);
};

// "Подбот курса валют": the currency rates.
class CurrencyBotWindow : public SubBotSwitchWindow
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form45";
    // The controls' object names, as the operator's documentation has them; the switch
    // and its line come with the family.
    struct Controls : SubBotSwitchWindow::Controls
    {
        static constexpr char ExampleLabel[] = "Label2";
        static constexpr char RequestLabel[] = "Label3";
    };
    static inline const QString Caption = QStringLiteral("Подбот курса валют");
    explicit CurrencyBotWindow(QWidget *parent = nullptr);
};

// The quotations taken from the quotation service's RSS feed.
class QuotationBotWindow : public SubBotSwitchWindow
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form46";
    // The controls' object names, as the operator's documentation has them; the switch
    // and its line come with the family.
    struct Controls : SubBotSwitchWindow::Controls
    {
        static constexpr char CountHintLabel[] = "Label1";
        static constexpr char ExamplesLabel[] = "Label2";
        static constexpr char LatinRequestLabel[] = "Label3";
        static constexpr char LatinCountRequestLabel[] = "Label4";
        static constexpr char RussianRequestLabel[] = "Label5";
        static constexpr char RussianCountRequestLabel[] = "Label6";
    };
    static inline const QString ServiceName = QStringLiteral("BASH");
    static inline const QString Caption = QStringLiteral("Подбот ") + ServiceName + QStringLiteral(" RSS");
    explicit QuotationBotWindow(QWidget *parent = nullptr);
};
