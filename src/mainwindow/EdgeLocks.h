// Keeps fixed-position controls locked to the edges of a window's content
// area: each control is given its rectangle in window coordinates at the
// window's design size and the edges it keeps its distance to. Window1 uses
// it for every control of its pages; nothing here knows the controls.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

class EdgeLocks : public QObject {
public:
    enum Lock { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // root: the content area whose coordinates the rectangles are given in;
    // designSize: its size at which those rectangles hold.
    EdgeLocks(QWidget* root, QSize designSize);

    // Places w (a descendant of root) at windowRect and keeps it locked.
    // Controls must be added parents first.
    void add(QWidget* w, const QRect& windowRect, int locks);

    // Puts every control where its locks say for the root's current size.
    // A control that code moved or resized since it was last placed keeps
    // that change: its locks then hold from its new place and size.
    void relayout();

    // Where w would stand at the design size (window coordinates), taking
    // in the changes code has made to it.
    QRect designRect(QWidget* w);
    int locks(QWidget* w) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect design;   // window coordinates at the design size
        int locks = None;
        QRect lastSet;  // local geometry as we last placed it
    };
    void foldExternalChange(Entry& e);
    void place(Entry& e, QSize delta);

    QWidget* m_root;
    QSize m_designSize;
    std::vector<Entry> m_entries;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_busy = false;
};
