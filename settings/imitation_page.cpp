/*
 * Builds the human-imitation settings page: a check box for the delay and a text box for its time
 * inside a framed column, with an apply button at the foot. The LogicPage base moves values
 * between these boxes and the page logic through showValues and takeValues. The check box and the
 * text box are each passed to follow in a separate call.
 */
#include "settings/imitation_page.h"

#include "settings/pagecontrols.h"
#include "settings/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

nast_d_v::nast_d_v(QWidget *parent)
    : LogicPage(parent)
{
    Shape1 = shape("Shape1", this);
    Label1 = title("Label1", Title, Shape1);
    Line1 = line("Line1", Shape1);
    Label2 = label("Label2", QStringLiteral("Старается имитировать человека."), Shape1);
    Shape2 = shape("Shape2", Shape1);
    Check1 = checkBox("Check1", QStringLiteral("Включить задержку"), Shape2);
    Label4 = label("Label4", QStringLiteral("Введите задержку в микросекундах."), Shape2);
    Text1 = textBox("Text1", Shape2);
    Label5 = label("Label5", QStringLiteral("мс."), Shape2);
    Line2 = line("Line2", Shape1);
    Command1 = button("Command1", QStringLiteral("Применить"), Shape1);

    auto *time = new QHBoxLayout;
    time->addWidget(Text1);
    time->addWidget(Label5);
    time->addStretch();
    auto *boxes = new QVBoxLayout(Shape2);
    boxes->addWidget(Check1);
    boxes->addWidget(Label4);
    boxes->addLayout(time);
    QVBoxLayout *inner = startColumn(Shape1, Label1, Line1);
    inner->addWidget(Label2);
    inner->addWidget(Shape2);
    finishColumn(this, Shape1, inner, Line2, Command1);

    // This runs only once every box exists, because showValues writes to Check1 and Text1.
    refresh();
    follow({Check1});
    follow({Text1});
    connect(Command1, &QPushButton::clicked, this, &nast_d_v::Command1_Click);
}

void nast_d_v::Command1_Click()
{
    (void)apply(); // apply() shows the operator its outcome
}

void nast_d_v::showValues(const Values &values)
{
    Check1->setChecked(values.on);
    Text1->setText(values.time);
}

void nast_d_v::takeValues(Values &values) const
{
    // The time is taken as typed text; ImitationSettings::save checks it with PageSave::checkLines
    // before writing.
    values.on = Check1->isChecked();
    values.time = Text1->text();
}
