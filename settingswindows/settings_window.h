#pragma once

class QBoxLayout;
class QResizeEvent;

#include "core/windowkeys.h"
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class SettingsPage;
class BotNumbersPage;

// One tab of the settings window's left column: a caption in a frame. It does nothing
// itself; the window switches the page when the tab gets the focus (click or keyboard).
class SettingsTab : public QFrame
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char CaptionLabel[] = "Label1";
    };
    SettingsTab(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent);

    // The tab of the page shown: drawn pressed in and filled.
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

signals:
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_caption = nullptr; // "Label1"
    bool m_current = false;
};

// The settings window "Настройки": eight tabs on the left, eight pages lying on top of
// each other on the right, one visible at a time. The window drives its pages through
// the SettingsPage contract: it makes them, loads every one when it loads, and follows
// their changes; each page writes its own file by its own "Применить". It opens on
// "Основные настройки".
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr const auto &RosterKey = WindowKeys::Settings;
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char TabColumn[] = "Picture1";
    };
    static inline const QString Caption = QStringLiteral("Настройки");

    // The page of that name, or nullptr for the window's own one (for tests and for pages
    // that are made elsewhere).
    using PageFactory = std::function<SettingsPage *(const QString &pageName, QWidget *parent)>;

    explicit SettingsWindow(QWidget *parent = nullptr);
    explicit SettingsWindow(const PageFactory &pageFactory, QWidget *parent = nullptr);

    // Makes that page visible and the seven others invisible; the tabs stay usable.
    void showOnlyPage(QWidget *page);
    // The same by the page's name ("UserControl51"); false for a name that is no page.
    bool showOnlyPage(const QString &pageName);
    // The distribution page alone, as the login paths show it when no secondary bot exists.
    void showDistributionPage();

    // The page not hidden (nullptr while every page is hidden).
    SettingsPage *visiblePage() const;
    SettingsPage *page(const QString &pageName) const;
    // In the order of the tabs.
    const QList<SettingsPage *> &pages() const { return m_pages; }

    // True when a page shows something not yet applied.
    bool hasChanged() const;

    // The bot numbers page "UserControl51"; nullptr when a page factory put another page
    // in its place.
    BotNumbersPage *botNumbersPage() const { return m_botNumbersPage; }

signals:
    // A page's shown values changed (loaded, edited, reset).
    void pageChanged(SettingsPage *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The tab column beside the scrolling page where the page keeps room for its widest
    // control; in a narrower window it scrolls with the page.
    void placeTabColumn();

    QBoxLayout *m_windowRow = nullptr; // the column (when beside) and the page's scroll area
    QBoxLayout *m_bodyRow = nullptr;   // in the scroll area: the column (when scrolling) and the page
    bool m_tabsBeside = false;
    QFrame *m_tabColumn = nullptr;          // "Picture1"
    SettingsTab *m_connectionTab = nullptr; // "nast1"
    SettingsTab *m_autoLoginTab = nullptr;  // "nast_a1"
    SettingsTab *m_soundsTab = nullptr;     // "nast_b1"
    SettingsTab *m_popupTab = nullptr;      // "nast_c1"
    SettingsTab *m_imitationTab = nullptr;  // "nast_d1"
    SettingsTab *m_autoOpenTab = nullptr;   // "UserControl11"
    SettingsTab *m_adminTab = nullptr;      // "UserControl31"
    SettingsTab *m_botNumbersTab = nullptr; // "UserControl61"

    SettingsPage *m_connectionPage = nullptr; // "nast_v1"
    SettingsPage *m_autoLoginPage = nullptr;  // "nast_a_v1"
    SettingsPage *m_soundsPage = nullptr;     // "nast_b_v1"
    SettingsPage *m_popupPage = nullptr;      // "nast_c_v1"
    SettingsPage *m_imitationPage = nullptr;  // "nast_d_v1"
    SettingsPage *m_autoOpenPage = nullptr;   // "UserControl21"
    SettingsPage *m_adminPage = nullptr;      // "UserControl41"
    // nullptr when a page factory put another page in its place.
    BotNumbersPage *m_botNumbersPage = nullptr; // "UserControl51"

    QWidget *m_pageArea = nullptr;
    QList<SettingsPage *> m_pages;
    QList<SettingsTab *> m_tabs; // in the order of m_pages
};
