/*
 * Turns each control's design rectangle into a real geometry by adding the root's growth since the
 * design size, then converting to the parent's coordinates. An event filter on the root and on the
 * controls' parents calls relayout(), which first folds in moves made by other code and then
 * places the entries in the order they were added. That order matters because a child's position
 * is worked out from where its parent stands.
 */
#include "mainwindow/EdgeLocks.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

EdgeLocks::EdgeLocks(QWidget* root, QSize designSize)
    : QObject(root), m_root(root), m_designSize(designSize)
{
    root->installEventFilter(this);
    m_watched.emplace_back(root);
}

void EdgeLocks::add(QWidget* w, const QRect& windowRect, int locks)
{
    Entry e;
    e.widget = w;
    e.design = windowRect;
    e.locks = locks;
    place(e, m_root->size() - m_designSize);
    m_entries.push_back(e);

    // The tab panel lays its pages out late (on show and on every resize);
    // whenever a parent moves or changes size the children are placed again
    // so that they keep their window coordinates.
    QWidget* parent = w->parentWidget();
    // Each parent is watched once, however many controls it holds; the root is already watched by
    // the constructor.
    if (parent && parent != m_root
        && std::find(m_watched.begin(), m_watched.end(), parent) == m_watched.end()) {
        parent->installEventFilter(this);
        m_watched.emplace_back(parent);
    }
}

void EdgeLocks::foldExternalChange(Entry& e)
{
    const QRect now = e.widget->geometry();
    // A null lastSet means the control has no recorded placement to compare with.
    if (e.lastSet.isNull() || now == e.lastSet)
        return;
    e.design.translate(now.topLeft() - e.lastSet.topLeft());
    e.design.setSize(e.design.size() + (now.size() - e.lastSet.size()));
    // Recording the new geometry keeps the same change from being added again next time.
    e.lastSet = now;
}

void EdgeLocks::place(Entry& e, QSize delta)
{
    QRect r = e.design;
    // With the root 100 wider, Left and Right together widen the control by 100, Right alone moves
    // it by 100, and Left or neither leaves it.
    if ((e.locks & Left) && (e.locks & Right))
        r.setWidth(r.width() + delta.width());
    else if (e.locks & Right)
        r.translate(delta.width(), 0);
    if ((e.locks & Top) && (e.locks & Bottom))
        r.setHeight(r.height() + delta.height());
    else if (e.locks & Bottom)
        r.translate(0, delta.height());

    QWidget* parent = e.widget->parentWidget();
    const QPoint origin = (parent && parent != m_root) ? parent->mapTo(m_root, QPoint(0, 0))
                                                       : QPoint(0, 0);
    e.widget->setGeometry(r.translated(-origin));
    // Read back, not copied from r: the widget's size limits may alter the request, and that
    // difference would later pass for an outside change.
    e.lastSet = e.widget->geometry();
}

void EdgeLocks::relayout()
{
    if (m_busy)
        return;
    // Placing a watched parent sends its own move and resize events back into the filter; the flag
    // stops that recursion.
    m_busy = true;
    const QSize delta = m_root->size() - m_designSize;
    for (Entry& e : m_entries) {
        if (!e.widget)
            continue;
        foldExternalChange(e);
        place(e, delta);
    }
    m_busy = false;
}

QRect EdgeLocks::designRect(QWidget* w)
{
    for (Entry& e : m_entries) {
        if (e.widget == w) {
            foldExternalChange(e);
            return e.design;
        }
    }
    return {};
}

int EdgeLocks::locks(QWidget* w) const
{
    for (const Entry& e : m_entries)
        if (e.widget == w)
            return e.locks;
    return None;
}

bool EdgeLocks::eventFilter(QObject* watched, QEvent* event)
{
    // A move of the root leaves coordinates inside it unchanged, so only its resizes count.
    if (event->type() == QEvent::Resize
        || (event->type() == QEvent::Move && watched != m_root)) {
        relayout();
    }
    return QObject::eventFilter(watched, event);
}
