/*
 * Builds a family of windows, each holding one check box for a sub-bot's switch file, a line, and
 * word-wrapped, selectable labels for the example requests. The base constructor takes the
 * caption, the box's text, the switch path and the labels, then reads the switch into the box.
 * loadSwitch() and applySwitch() both set the box with its signals blocked. Only a click writes
 * the file, and when the write fails the operator is warned and the box is set back to what the
 * switch reports. Each of the three subclasses passes only its own caption, path and labels to the
 * base.
 */
#include "settingswindows/subbot_switch_windows.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QSignalBlocker>
#include <QVBoxLayout>

SubBotSwitchWindow::SubBotSwitchWindow(const QString &caption, const QString &checkCaption,
                                       const QString &switchPath, const QList<LabelText> &labelTexts,
                                       QWidget *parent)
    : QWidget(parent)
    , m_switch(switchPath)
{
    setWindowTitle(caption);

    m_switchBox = new QCheckBox(checkCaption, this);
    m_switchBox->setObjectName(QLatin1String(Controls::SwitchBox));
    m_line = new QFrame(this);
    m_line->setObjectName(QLatin1String(Controls::Line));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_switchBox);
    layout->addWidget(m_line);
    // The labels stand under the line in the list's order, each named with its LabelText name.
    for (const LabelText &text : labelTexts) {
        auto *label = new QLabel(text.text, this);
        label->setObjectName(QString::fromLatin1(text.name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        m_labels.append(label);
    }
    // The stretch keeps the box and its labels at the top when the window is taller than they
    // need.
    layout->addStretch();

    // Only the operator's click writes: the box set from the file does not.
    connect(m_switchBox, &QCheckBox::clicked, this, &SubBotSwitchWindow::applySwitch);
    loadSwitch();
}

void SubBotSwitchWindow::loadSwitch()
{
    const bool on = m_switch.isOn();
    // The blocker silences the box's toggled-type signals for any other listener; setChecked()
    // never emits clicked, so applySwitch() is not reached from here.
    const QSignalBlocker blocker(m_switchBox);
    m_switchBox->setChecked(on);
    // A checked box writes its file again, in the one form the window writes; the file
    // already says on, so a rewrite the disk refuses changes nothing.
    if (on)
        (void)m_switch.setOn(true);
}

void SubBotSwitchWindow::applySwitch()
{
    // The bool of the result tells a successful write, which needs nothing more.
    const TextFile::Result written = m_switch.setOn(m_switchBox->isChecked());
    if (written)
        return;
    Dialogs::instance().message(ErrorTitle, written.error, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    // Worked example: the operator checks the box, the write fails and isOn() is still false, so
    // the box goes back to unchecked.
    const QSignalBlocker blocker(m_switchBox);
    m_switchBox->setChecked(m_switch.isOn());
}

WeatherBotWindow::WeatherBotWindow(QWidget *parent)
    : SubBotSwitchWindow(
          Caption, QStringLiteral("Включить погодного подбота"), SubBotSwitch::WeatherPath,
          {{Controls::SourceLabel, QStringLiteral("Прогнозы погоды берутся с сервиса Gismeteo.")},
           {Controls::ExampleLabel, QStringLiteral("Пример запроса погоды:")},
           {Controls::RequestPatternLabel, QStringLiteral("!погода название_города")},
           {Controls::RequestExampleLabel, QStringLiteral("!погода Санкт-Петербург")}},
          parent)
{}

CurrencyBotWindow::CurrencyBotWindow(QWidget *parent)
    : SubBotSwitchWindow(Caption, QStringLiteral("Включить подбота курса валют"), SubBotSwitch::CurrencyPath,
                         {{Controls::ExampleLabel, QStringLiteral("Пример запроса курса валют:")},
                          {Controls::RequestLabel, QStringLiteral("!кв")}},
                         parent)
{}

QuotationBotWindow::QuotationBotWindow(QWidget *parent)
    : SubBotSwitchWindow(Caption, QStringLiteral("Включить подбота ") + ServiceName + QStringLiteral(" RSS"),
                         SubBotSwitch::QuotationPath,
                         {{Controls::CountHintLabel,
                           QStringLiteral("Цифра указывает на то, сколько будет показано цитат. Если "
                                          "цифры отсутсвуют, то будет показано 5 цитат.")},
                          {Controls::ExamplesLabel, QStringLiteral("Примеры запроса цитат:")},
                          {Controls::LatinRequestLabel, QStringLiteral("!bash")},
                          {Controls::LatinCountRequestLabel, QStringLiteral("!bash 20")},
                          {Controls::RussianRequestLabel, QStringLiteral("!баш")},
                          {Controls::RussianCountRequestLabel, QStringLiteral("!баш 20")}},
                         parent)
{}
