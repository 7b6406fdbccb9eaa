/*
 * Builds one window per sub-bot switch: a check box, a rule and a column of word-wrapped,
 * selectable labels, with the box tied to the switch file at the given path. The constructor loads
 * the box from the file with its signals blocked, and only the operator's click writes. A failed
 * write shows a warning and puts the box back to what the file says. Form44, Form45 and Form46
 * differ only in the caption, path and label texts they pass.
 */
#include "settings/subbot_switch_windows.h"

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

    Check1 = new QCheckBox(checkCaption, this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Check1);
    layout->addWidget(Line1);
    // Labels are added in the list's order, so the order of labelTexts is their order on screen;
    // each label also takes its object name from its entry.
    for (const LabelText &text : labelTexts) {
        auto *label = new QLabel(text.text, this);
        label->setObjectName(QString::fromLatin1(text.name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        labels.append(label);
    }
    layout->addStretch();

    // Only the operator's click writes: the box set from the file does not.
    connect(Check1, &QCheckBox::clicked, this, &SubBotSwitchWindow::Check1_Click);
    // Called last, after Check1 exists, since Form_Load sets it.
    Form_Load();
}

void SubBotSwitchWindow::Form_Load()
{
    const bool on = m_switch.isOn();
    // Blocks the box's signals while it is set from the file, so no handler sees the load as a
    // change.
    const QSignalBlocker blocker(Check1);
    Check1->setChecked(on);
    // A checked box writes its file again, in the one form the window writes; the file
    // already says on, so a rewrite the disk refuses changes nothing.
    if (on)
        (void)m_switch.setOn(true);
}

void SubBotSwitchWindow::Check1_Click()
{
    // Writes the box's new state; on success the box already shows what the file holds, so nothing
    // else is needed.
    const TextFile::Result written = m_switch.setOn(Check1->isChecked());
    if (written)
        return;
    Dialogs::instance().message(ErrorTitle, written.error, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    const QSignalBlocker blocker(Check1);
    // Rereads the switch rather than flipping the box back, so the box shows whatever the file
    // holds after the failed write.
    Check1->setChecked(m_switch.isOn());
}

Form44::Form44(QWidget *parent)
    : SubBotSwitchWindow(Caption, QStringLiteral("Включить погодного подбота"), SubBotSwitch::WeatherPath,
                         {{"Label1", QStringLiteral("Прогнозы погоды берутся с сервиса Gismeteo.")},
                          {"Label2", QStringLiteral("Пример запроса погоды:")},
                          {"Label3", QStringLiteral("!погода название_города")},
                          {"Label4", QStringLiteral("!погода Санкт-Петербург")}},
                         parent)
{}

Form45::Form45(QWidget *parent)
    : SubBotSwitchWindow(
          Caption, QStringLiteral("Включить подбота курса валют"), SubBotSwitch::CurrencyPath,
          {{"Label2", QStringLiteral("Пример запроса курса валют:")}, {"Label3", QStringLiteral("!кв")}},
          parent)
{}

Form46::Form46(QWidget *parent)
    : SubBotSwitchWindow(
          Caption, QStringLiteral("Включить подбота ") + ServiceName + QStringLiteral(" RSS"),
          SubBotSwitch::QuotationPath,
          {{"Label1", QStringLiteral("Цифра указывает на то, сколько будет показано цитат. Если "
                                     "цифры отсутсвуют, то будет показано 5 цитат.")},
           {"Label2", QStringLiteral("Примеры запроса цитат:")},
           {"Label3", QStringLiteral("!bash")},
           {"Label4", QStringLiteral("!bash 20")},
           {"Label5", QStringLiteral("!баш")},
           {"Label6", QStringLiteral("!баш 20")}},
          parent)
{}
