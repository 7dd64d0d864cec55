// A shown main window for the layout tests, and control lookup by the names
// the window gives its controls (array elements by name and index).
#pragma once

#include "mainwindow/Window1.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <ostream>

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

class Window1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<Window1>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override { w.reset(); }

    QWidget* content() const { return w->centralWidget(); }

    // "Name" or "Name(k)" for an element of a control array.
    QWidget* control(const QString& name) const
    {
        const int paren = name.indexOf('(');
        if (paren > 0) {
            const QString base = name.left(paren);
            const int k = name.mid(paren + 1).chopped(1).toInt();
            if (base == "CommandMacroButton")
                return w->CommandMacroButton.at(k);
            if (base == "MemButton")
                return w->MemButton.at(k);
            return nullptr;
        }
        return w->findChild<QWidget*>(name);
    }

    // The control's rectangle in the window's content coordinates.
    QRect windowRect(QWidget* c) const
    {
        return QRect(c->mapTo(content(), QPoint(0, 0)), c->size());
    }

    // Grows or shrinks the content area to exactly this size.
    void resizeContent(int width, int height)
    {
        const QSize frame = w->size() - content()->size();
        w->resize(QSize(width, height) + frame);
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Window1> w;
};
