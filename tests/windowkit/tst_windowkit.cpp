/*
 * Exercises the window helpers. It covers WindowKit's naming, decoration frames and frame lookup,
 * and hiding through an MDI frame. It also tests a RecordingWindows host that makes windows from
 * factories registered by key and keeps every key passed to show or showWindow. Last, it checks
 * ClickLabel's clicks and its link look. Each test builds its own host, so registrations and the
 * recorded list never carry over from one test to the next.
 */
#include "windowkit/recordingwindows.h"
#include "windowkit/windowhost.h"
#include "windowkit/windowkit.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>

// The kit does not care which window a name belongs to; these stand for any.
static constexpr char ListedKey[] = "Form1";
static constexpr char UnlistedKey[] = "Form2";
static constexpr char FirstShownKey[] = "Form6";
static constexpr char SecondShownKey[] = "Form30";
static constexpr char BoxName[] = "Text1";
static constexpr char ShapeName[] = "Shape1";
static constexpr char LineName[] = "Line1";

// A window class that carries its roster key, as the program's windows do.
class KeyedBox : public QLineEdit
{
    Q_OBJECT
public:
    // The key-less show<KeyedBox>() and find<KeyedBox>() go by this constant, as
    // showAndFindByRosterKey checks through the recorded list. It is the same text as ListedKey.
    static constexpr char RosterKey[] = "Form1";
    using QLineEdit::QLineEdit;
};

class tst_WindowKit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namedGivesTheObjectName();
    void decorationsAreNamed();
    void frameOfLooseAndFramedWindow();
    void hideInFrameHidesTheFrameOnly();
    void hideWindowByNameAndShowAgain();
    void hideWindowOfUnknownNameDoesNothing();
    void typedShow();
    void showAndFindByRosterKey();
    void recordingWindowsRecordsNames();
    void clickLabelClicks_data();
    void clickLabelClicks();
    void clickLabelLooksLikeALink();
};

void tst_WindowKit::namedGivesTheObjectName()
{
    QWidget parent;
    auto *box = new QLineEdit(&parent);
    // named hands back the pointer it was given, so it can wrap a new-expression in place;
    // findChild then finds the widget by the name it set.
    QCOMPARE(WindowKit::named(box, BoxName), box);
    QCOMPARE(parent.findChild<QLineEdit *>(QLatin1String(BoxName)), box);
}

void tst_WindowKit::decorationsAreNamed()
{
    QWidget parent;
    QFrame *shape = WindowKit::shape(ShapeName, &parent);
    QFrame *line = WindowKit::line(LineName, &parent);
    QCOMPARE(parent.findChild<QFrame *>(QLatin1String(ShapeName)), shape);
    QCOMPARE(shape->frameShape(), QFrame::StyledPanel);
    QCOMPARE(parent.findChild<QFrame *>(QLatin1String(LineName)), line);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
}

void tst_WindowKit::frameOfLooseAndFramedWindow()
{
    QWidget loose;
    // A widget outside any MDI area counts as its own frame. A widget added to a QMdiArea gets the
    // QMdiSubWindow that wraps it.
    QCOMPARE(WindowKit::frameOf(&loose), &loose);
    QMdiArea area;
    auto *window = new QWidget;
    QMdiSubWindow *frame = area.addSubWindow(window);
    QCOMPARE(WindowKit::frameOf(window), frame);
}

void tst_WindowKit::hideInFrameHidesTheFrameOnly()
{
    QMdiArea area;
    auto *window = new QWidget;
    QMdiSubWindow *frame = area.addSubWindow(window);
    area.show();
    frame->show();
    // Only the wrapping frame is hidden. The inner widget keeps its visible state, so showing the
    // frame again brings it back. Passing null must not crash.
    WindowKit::hideInFrame(window);
    QVERIFY(frame->isHidden());
    QVERIFY(!window->isHidden()); // it comes back as it was when the frame shows again
    WindowKit::hideInFrame(nullptr);

    QWidget loose;
    loose.show();
    // A loose widget is its own frame, so it is hidden directly.
    WindowKit::hideInFrame(&loose);
    QVERIFY(loose.isHidden());
}

void tst_WindowKit::hideWindowByNameAndShowAgain()
{
    RecordingWindows host;
    host.registerFactory(QLatin1String(ListedKey), [](QWidget *parent) { return new QLineEdit(parent); });
    auto *window = host.show<QLineEdit>(QLatin1String(ListedKey));
    QVERIFY(window);
    window->setText(QStringLiteral("kept"));
    // hideWindow keeps the window. findWindow still returns it, and a later show gives back the
    // same object with its text intact.
    host.hideWindow(QLatin1String(ListedKey));
    QVERIFY(window->isHidden());
    QCOMPARE(host.findWindow(QLatin1String(ListedKey)), window);
    QCOMPARE(host.show<QLineEdit>(QLatin1String(ListedKey)), window);
    QVERIFY(!window->isHidden());
    QCOMPARE(window->text(), QStringLiteral("kept"));
}

void tst_WindowKit::hideWindowOfUnknownNameDoesNothing()
{
    RecordingWindows none;
    // Hiding a key that was never shown makes nothing and records nothing.
    none.hideWindow(QLatin1String(ListedKey));
    QVERIFY(none.shown.isEmpty());
}

void tst_WindowKit::typedShow()
{
    RecordingWindows host;
    host.registerFactory(QLatin1String(ListedKey), [](QWidget *parent) { return new QLineEdit(parent); });
    // show<T> returns null when the factory's object is not a T, and also when no factory is
    // registered under the key.
    QVERIFY(!host.show<QFrame>(QLatin1String(ListedKey))); // another class
    QVERIFY(host.show<QLineEdit>(QLatin1String(ListedKey)));
    QVERIFY(!host.show<QLineEdit>(QLatin1String(UnlistedKey))); // not listed
}

void tst_WindowKit::showAndFindByRosterKey()
{
    RecordingWindows host;
    // Before any factory is registered, find returns null. The find calls do not add to the
    // recorded list; only the show does.
    QVERIFY(!host.find<KeyedBox>());
    host.registerFactory(QLatin1String(KeyedBox::RosterKey),
                         [](QWidget *parent) { return new KeyedBox(parent); });
    KeyedBox *shown = host.show<KeyedBox>();
    QVERIFY(shown);
    QCOMPARE(host.find<KeyedBox>(), shown);
    QCOMPARE(host.shown, QStringList({QLatin1String(KeyedBox::RosterKey)}));
}

void tst_WindowKit::recordingWindowsRecordsNames()
{
    RecordingWindows windows;
    // With no factories at all, both calls fail, yet each key is still recorded, in the order of
    // the calls.
    QVERIFY(!windows.show<QWidget>(QLatin1String(FirstShownKey)));
    QVERIFY(!windows.showWindow(QLatin1String(SecondShownKey)));
    QCOMPARE(windows.shown, QStringList({QLatin1String(FirstShownKey), QLatin1String(SecondShownKey)}));
}

void tst_WindowKit::clickLabelClicks_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedInside");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << Qt::LeftButton << true << 1;
    QTest::newRow("right") << Qt::RightButton << true << 0;
    // A click needs the left button, pressed and released inside the label. A release at x=150
    // falls outside the label's 100-pixel width, so it does not count.
    QTest::newRow("left, released outside") << Qt::LeftButton << false << 0;
}

void tst_WindowKit::clickLabelClicks()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedInside);
    QFETCH(int, clicks);
    ClickLabel label(QStringLiteral("Закрыть"));
    label.resize(100, 20);
    label.show();
    // Waiting until the label is exposed makes sure it is on screen before the synthetic mouse
    // events reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicked(&label, &ClickLabel::clicked);
    QTest::mousePress(&label, button, {}, QPoint(10, 10));
    QTest::mouseRelease(&label, button, {}, releasedInside ? QPoint(10, 10) : QPoint(150, 10));
    QCOMPARE(clicked.count(), clicks);
}

void tst_WindowKit::clickLabelLooksLikeALink()
{
    ClickLabel label(QStringLiteral("Сайт"));
    // The label is dressed as a link, with an underlined font and a pointing-hand cursor, and its
    // text is kept as given.
    QVERIFY(label.font().underline());
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label.text(), QStringLiteral("Сайт"));
}

QTEST_MAIN(tst_WindowKit)
#include "tst_windowkit.moc"
