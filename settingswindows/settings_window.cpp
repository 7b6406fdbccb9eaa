#include "settingswindows/settings_window.h"

#include "settingswindows/admin_page.h"
#include "settingswindows/autologin_page.h"
#include "settingswindows/autoopen_page.h"
#include "settingswindows/bot_numbers_page.h"
#include "settingswindows/connection_page.h"
#include "settingswindows/imitation_page.h"
#include "settingswindows/popup_page.h"
#include "settingswindows/settingspage.h"
#include "settingswindows/sounds_page.h"
#include "windowkit/windowkit.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

SettingsTab::SettingsTab(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(toolTip);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QLatin1String(Controls::CaptionLabel));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
}

void SettingsTab::setCurrent(bool current)
{
    // Pressed in and filled with the selection's colour: the operator sees which page is
    // shown. The caption keeps its font, so the column keeps its width.
    m_current = current;
    setFrameShadow(current ? QFrame::Sunken : QFrame::Raised);
    setBackgroundRole(current ? QPalette::Highlight : QPalette::Window);
    setAutoFillBackground(current);
    m_caption->setForegroundRole(current ? QPalette::HighlightedText : QPalette::WindowText);
}

void SettingsTab::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // Only the operator's own moves switch the page; the focus that window activation
    // hands out must not undo a page chosen by the program.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        emit gotFocus();
        break;
    default:
        break;
    }
}

void SettingsTab::mousePressEvent(QMouseEvent *event)
{
    // A click gives the focus only in the active window; the page should switch anyway.
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        emit gotFocus();
    }
}

namespace {

template<typename Page> SettingsPage *makePage(QWidget *parent)
{
    return new Page(parent);
}

} // namespace

SettingsWindow::SettingsWindow(QWidget *parent)
    : SettingsWindow(PageFactory(), parent)
{}

SettingsWindow::SettingsWindow(const PageFactory &pageFactory, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(RosterKey));
    setWindowTitle(Caption);

    // The tabs and the pages at their own size where the frame has room; on a small screen
    // the frame may be smaller, and the tabs scroll with the page, so every control of it,
    // "Применить" too, can be brought into sight even where the page's own share would be
    // narrower than a check box.
    QScrollArea *scroller = WindowKit::sizedScrollArea(QStringLiteral("pageScroller"), this);
    auto *body = new QWidget(scroller);
    body->setObjectName(QStringLiteral("body"));

    m_tabColumn = new QFrame(body);
    m_tabColumn->setObjectName(QLatin1String(Controls::TabColumn));
    m_tabColumn->setFrameShape(QFrame::StyledPanel);
    auto *tabs = new QVBoxLayout(m_tabColumn);

    m_pageArea = new QWidget(body);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    auto *stack = new QGridLayout(m_pageArea);
    stack->setContentsMargins(0, 0, 0, 0);

    // A page plugs in by the maker of its row.
    const struct
    {
        SettingsTab **tab;
        const char *name;
        const char *caption;
        const char *toolTip;
        SettingsPage **page;
        const char *pageName;
        SettingsPage *(*make)(QWidget *parent);
    } rows[] = {
        {&m_connectionTab, "nast1", "Основные ", "Здесь указываються основыне настройки программы.",
         &m_connectionPage, "nast_v1", makePage<ConnectionPage>},
        {&m_autoLoginTab, "nast_a1", "Автовход", "Настройки автовхода.", &m_autoLoginPage, "nast_a_v1",
         makePage<AutoLoginPage>},
        {&m_soundsTab, "nast_b1", "Звуки", "Настройки звука", &m_soundsPage, "nast_b_v1",
         makePage<SoundsPage>},
        {&m_popupTab, "nast_c1", "Всплывающее окно", "Настройки всплывающего окна", &m_popupPage, "nast_c_v1",
         makePage<PopupPage>},
        {&m_imitationTab, "nast_d1", "Имитация человека", "Настройки имитации человека.", &m_imitationPage,
         "nast_d_v1", makePage<ImitationPage>},
        {&m_autoOpenTab, "UserControl11", "Автооткрытие окон", "", &m_autoOpenPage, "UserControl21",
         makePage<AutoOpenPage>},
        {&m_adminTab, "UserControl31", "Администраторский раздел", "", &m_adminPage, "UserControl41",
         makePage<AdminPage>},
        {&m_botNumbersTab, "UserControl61", "Распределение пл-лей", "", nullptr, "UserControl51",
         makePage<BotNumbersPage>},
    };
    for (const auto &row : rows) {
        auto *tab = new SettingsTab(QString::fromUtf8(row.name), QString::fromUtf8(row.caption),
                                    QString::fromUtf8(row.toolTip), m_tabColumn);
        *row.tab = tab;
        tabs->addWidget(tab);
        m_tabs.append(tab);

        const QString pageName = QString::fromLatin1(row.pageName);
        SettingsPage *page = pageFactory ? pageFactory(pageName, m_pageArea) : nullptr;
        if (!page)
            page = row.make(m_pageArea);
        page->setParent(m_pageArea);
        // Pages are found by their names, whatever made them.
        page->setObjectName(pageName);
        if (row.page)
            *row.page = page;
        // All pages share one cell: only the visible one is shown, but a hidden page still
        // counts for the size, so the window is as large as its largest page and switching
        // pages never cuts a label or a button.
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
        stack->addWidget(page, 0, 0);
        m_pages.append(page);
        connect(tab, &SettingsTab::gotFocus, this, [this, page] { showOnlyPage(page); });
        connect(page, &SettingsPage::changed, this, [this, page] { emit pageChanged(page); });
    }
    m_botNumbersPage = qobject_cast<BotNumbersPage *>(page(QStringLiteral("UserControl51")));
    tabs->addStretch();
    // The keyboard goes from tab to tab, then into the visible page.
    const QList<SettingsTab *> tabOrder =
        m_tabColumn->findChildren<SettingsTab *>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pageArea, 1);
    scroller->setWidget(body);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tabColumn);
    layout->addWidget(scroller, 1);
    m_bodyRow = row;
    m_windowRow = layout;
    m_tabsBeside = true;
    // The window shrinks no further than the whole tab column beside a sliver of the page,
    // as the other windows around it expect when they are cascaded or squeezed.
    const QSize tabsLeast = m_tabColumn->minimumSizeHint();
    const QSize scrollerLeast = scroller->minimumSizeHint();
    const QMargins around = layout->contentsMargins();
    setMinimumWidth(around.left() + tabsLeast.width() + layout->spacing() + scrollerLeast.width() +
                    around.right());
    scroller->setMinimumHeight(std::max(tabsLeast.height(), scrollerLeast.height()));

    // The window's load: every page fills itself from its file, then the main page shows.
    for (SettingsPage *page : std::as_const(m_pages))
        page->load();
    showOnlyPage(m_connectionPage);
}

void SettingsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTabColumn();
}

void SettingsWindow::placeTabColumn()
{
    // Beside the page the column's captions stay whole whichever part of the page is
    // scrolled to; but where the page's share would be narrower than its widest control,
    // the column scrolls with the page, so every control can still be brought into sight.
    int widest = 0;
    for (const SettingsPage *page : std::as_const(m_pages)) {
        for (const QAbstractButton *button : page->findChildren<QAbstractButton *>())
            widest = std::max(widest, button->minimumSizeHint().width());
    }
    const int margins = 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                        2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + m_windowRow->spacing();
    const bool beside =
        width() >= m_tabColumn->minimumSizeHint().width() + widest + 2 * margins + m_windowRow->spacing();
    if (beside == m_tabsBeside)
        return;
    m_tabsBeside = beside;
    // Within one window a widget keeps its place in the keyboard's order when it moves.
    (beside ? m_bodyRow : m_windowRow)->removeWidget(m_tabColumn);
    (beside ? m_windowRow : m_bodyRow)->insertWidget(0, m_tabColumn);
    m_tabColumn->show();
}

void SettingsWindow::showOnlyPage(QWidget *page)
{
    const auto found = std::find(m_pages.cbegin(), m_pages.cend(), page);
    if (found == m_pages.cend())
        return;
    // Hide the others first so the page area never holds two pages at once.
    for (QWidget *other : std::as_const(m_pages)) {
        if (other != page)
            other->setVisible(false);
    }
    page->setVisible(true);
    for (qsizetype i = 0; i < m_pages.size() && i < m_tabs.size(); ++i)
        m_tabs.at(i)->setCurrent(m_pages.at(i) == page);
}

bool SettingsWindow::showOnlyPage(const QString &pageName)
{
    QWidget *named = page(pageName);
    if (!named)
        return false;
    showOnlyPage(named);
    return true;
}

void SettingsWindow::showDistributionPage()
{
    showOnlyPage(QStringLiteral("UserControl51"));
}

SettingsPage *SettingsWindow::visiblePage() const
{
    for (SettingsPage *page : m_pages) {
        if (!page->isHidden())
            return page;
    }
    return nullptr;
}

SettingsPage *SettingsWindow::page(const QString &pageName) const
{
    for (SettingsPage *page : m_pages) {
        if (page->objectName() == pageName)
            return page;
    }
    return nullptr;
}

bool SettingsWindow::hasChanged() const
{
    for (const SettingsPage *page : m_pages) {
        if (page->hasChanged())
            return true;
    }
    return false;
}
