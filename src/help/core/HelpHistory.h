// The page history of one help window: page files and titles, newest at
// index 0, with an end mark that holds no page; the current position and
// whether Back and Next have somewhere to go. The toolbar and the history
// menu of the viewer work on it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class HelpHistory {
public:
    // Inserts a page at the current position, which then shows it.
    void add(const QString& file, const QString& title);

    // The index of the end mark: the number of entries.
    int upper() const { return int(m_files.size()) - 1; }
    int current() const { return m_num; }
    const QStringList& files() const { return m_files; }
    const QStringList& titles() const { return m_titles; }

    bool isBack() const { return m_back; }
    bool isNext() const { return m_next; }
    // A page was recorded by a press, a list or a followed link.
    void setBack() { m_back = true; }

    // Back and Next presses while they are live: move the position and the
    // two flags; return the page to show (empty when there is none).
    QString back();
    QString next();

    struct MenuEntry {
        QString title;
        QString file;
        bool checked = false;
    };
    // The history menu: entries 0 to 14 that hold a page, newest first.
    QVector<MenuEntry> menu() const;

private:
    QStringList m_files{QString()};
    QStringList m_titles{QString()};
    int m_num = 0;
    bool m_back = false;
    bool m_next = false;
};
