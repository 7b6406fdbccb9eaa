/*
 * Builds the popup settings page: a framed column with the on switch, the above-all-windows switch
 * and a row holding the on-screen time box, with an apply button below. Values move between the
 * boxes and the page logic only through showValues and takeValues, which the LogicPage base calls.
 * Both check boxes go to follow in one call and the text box goes alone.
 */
#include "settings/popup_page.h"

#include "settings/pagecontrols.h"
#include "settings/pagemessages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace PageControls;

nast_c_v::nast_c_v(QWidget *parent)
    : LogicPage(parent)
{
    Shape1 = shape("Shape1", this);
    Label1 = title("Label1", Title, Shape1);
    Line1 = line("Line1", Shape1);
    Label2 = label("Label2", QStringLiteral("Показывает пришедшие сообщения в нижнем правом углу экрана."), Shape1);
    Shape2 = shape("Shape2", Shape1);
    Check1 = checkBox("Check1", QStringLiteral("Включить всплывающее окно"), Shape2);
    Check2 = checkBox("Check2", QStringLiteral("Поверх всех окон"), Shape2);
    Label3 = label("Label3", QStringLiteral("Введите задержку на экране:"), Shape2);
    Text1 = textBox("Text1", Shape2);
    Label4 = label("Label4", QStringLiteral("мс."), Shape2);
    Line2 = line("Line2", Shape1);
    Command1 = button("Command1", QStringLiteral("Применить"), Shape1);

    auto *time = new QHBoxLayout;
    time->addWidget(Label3);
    time->addWidget(Text1);
    time->addWidget(Label4);
    time->addStretch();
    auto *boxes = new QVBoxLayout(Shape2);
    boxes->addWidget(Check1);
    boxes->addWidget(Check2);
    boxes->addLayout(time);
    QVBoxLayout *inner = startColumn(Shape1, Label1, Line1);
    inner->addWidget(Label2);
    inner->addWidget(Shape2);
    finishColumn(this, Shape1, inner, Line2, Command1);

    // This runs after every box exists, because showValues sets Check1, Check2 and Text1.
    refresh();
    follow({Check1, Check2});
    follow({Text1});
    connect(Command1, &QPushButton::clicked, this, &nast_c_v::Command1_Click);
}

void nast_c_v::Command1_Click()
{
    (void)apply(); // apply() shows the operator its outcome
}

void nast_c_v::showValues(const Values &values)
{
    Check1->setChecked(values.on);
    Check2->setChecked(values.topmost);
    Text1->setText(values.time);
}

void nast_c_v::takeValues(Values &values) const
{
    values.on = Check1->isChecked();
    values.topmost = Check2->isChecked();
    // The time is taken as typed; PopupSettings::save checks it with PageSave::checkLines before
    // writing.
    values.time = Text1->text();
}
