#pragma once

#include <QWidget>

class QPlainTextEdit;

// "Новости": the collected news "\all_news.txt"; loading it deletes the downloaded
// "\news.txt".
class NewsWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form22";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char NewsText[] = "Text1";
    };
    static inline const QString Caption = QStringLiteral("Новости");

    explicit NewsWindow(QWidget *parent = nullptr);

private:
    // Reads the collected news into the window.
    void loadNews();

    QPlainTextEdit *m_newsText = nullptr; // "Text1"
};
