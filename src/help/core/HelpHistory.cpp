/*
 * Keeps files and titles as two parallel lists in which Back moves to higher indexes and Next to
 * lower ones, each updating both flags.
 */
#include "help/core/HelpHistory.h"

#include <algorithm>

void HelpHistory::add(const QString& file, const QString& title)
{
    m_files.insert(m_num, file);
    m_titles.insert(m_num, title);
}

QString HelpHistory::back()
{
    if (!m_back)
        return QString();
    const int n = upper();
    QString target;
    // At the oldest page the position stays and that page is returned again. With B, A and the end
    // mark, Back at B moves to index 1, returns A, turns Back off and Next on.
    if (m_num == n - 1) {
        target = m_files.at(m_num);
    } else if (m_num < n - 1) {
        ++m_num;
        target = m_files.at(m_num);
    }
    m_next = n > 1 && m_num != 0;
    if (m_num == n - 1)
        m_back = false;
    else if (m_num < n - 1)
        m_back = true;
    return target;
}

QString HelpHistory::next()
{
    if (!m_next)
        return QString();
    const int n = upper();
    if (m_num > 0)
        --m_num;
    const QString target = m_files.at(m_num);
    if (m_num == n - 1)
        m_back = false;
    else if (m_num < n - 1)
        m_back = true;
    m_next = n > 1 && m_num != 0;
    return target;
}

QVector<HelpHistory::MenuEntry> HelpHistory::menu() const
{
    QVector<MenuEntry> out;
    if (!m_back && !m_next)
        return out;
    // The range can take in the end mark, whose empty file name keeps it out.
    const int last = std::min(upper(), 14);
    for (int i = 0; i <= last; ++i)
        if (!m_files.at(i).isEmpty())
            out.append({m_titles.at(i), m_files.at(i), i == m_num});
    return out;
}
