// A help engine over a help folder (the small fixture folder, or the one the
// program ships), with the desktop opener and the script hook recorded and
// message boxes answered by a script; and the help window driven as a person
// drives it: clicks on its controls, rows and links, keys through the window
// system, the pointer moved over it, and focus taken away from it.
#pragma once

#include "HelpFixture.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <memory>

class RecordingEngine : public DocurioEngine {
public:
    using DocurioEngine::DocurioEngine;
    QStringList scripts;
    void RunScript(const QString& script) override { scripts << script; }
};

// Message boxes recorded with the window each was shown over.
class HelpPrompter : public ScriptedPrompter {
public:
    QList<QPointer<QWidget>> parents;
    void message(const QString& text, QWidget* parent) override
    {
        ScriptedPrompter::message(text, parent);
        parents << parent;
    }
};

// A press and release of the left button on a widget.
inline void click(QWidget* w, QPoint at = QPoint())
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// A click on the text of a list row (brought into view first).
inline void clickRow(QTreeWidget* list, QTreeWidgetItem* row)
{
    ASSERT_TRUE(row);
    list->scrollToItem(row);
    click(list->viewport(), list->visualItemRect(row).center());
}

inline void doubleClickRow(QTreeWidget* list, QTreeWidgetItem* row)
{
    ASSERT_TRUE(row);
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    click(list->viewport(), at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A click on the arrow that opens or closes a chapter row.
inline void clickArrow(QTreeWidget* list, QTreeWidgetItem* row)
{
    ASSERT_TRUE(row);
    list->scrollToItem(row);
    const QRect r = list->visualItemRect(row);
    click(list->viewport(), QPoint(r.left() - list->indentation() / 2, r.center().y()));
}

// A click on the link whose text holds text, in the page on show.
inline void clickLink(QTextBrowser* view, const QString& text)
{
    const QTextCursor found = view->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(view->document());
    inside.setPosition(found.selectionStart() + 1);
    view->setTextCursor(inside);
    view->ensureCursorVisible();
    click(view->viewport(), view->cursorRect(inside).center());
}

// The runs of the page on show that a search hit marks (bold on light
// yellow), each as the page view shows it.
inline QStringList marked(QTextBrowser* view)
{
    QStringList out;
    bool inMark = false;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool mark = f.charFormat().background().color() == QColor(0xFF, 0xFF, 0x66)
                              && f.charFormat().fontWeight() >= QFont::Bold;
            if (mark && inMark)
                out.last() += f.text();
            else if (mark)
                out << f.text();
            inMark = mark;
        }
        inMark = false;
    }
    return out;
}

// The texts of the last n paragraphs of a document, in order.
inline QStringList lastLines(QTextDocument* doc, int n)
{
    QStringList out;
    for (QTextBlock b = doc->lastBlock(); b.isValid() && out.size() < n; b = b.previous())
        out.prepend(b.text());
    return out;
}

// Types text into a field from empty, key by key.
inline void typeInto(QWidget* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The pointer moved by the window system to p in the window.
inline void pointTo(QWidget* window, QPoint p) { QTest::mouseMove(window->windowHandle(), p); }

// The pointer's shape where it stands over the window: the cursor of the
// widget under it, as inherited.
inline Qt::CursorShape pointerShape(QWidget* window, QPoint p)
{
    QWidget* under = window->childAt(p);
    return (under ? under : window)->cursor().shape();
}

// Makes w the active window, taking the focus from any other.
inline bool activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// An engine over a help folder, its desktop opener recorded.
class EngineTest : public ::testing::Test {
protected:
    void startEngine(const QString& folder, QPoint mainWindowTopLeft)
    {
        engine = std::make_unique<RecordingEngine>(folder, mainWindowTopLeft);
        DocurioGlobals::Docurio = engine.get();
        DocurioGlobals::DesktopOpener = [this](const QString& a) { opened << a; };
    }
    void TearDown() override
    {
        engine.reset();
        DocurioGlobals::Docurio = nullptr;
        DocurioGlobals::DesktopOpener = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HelpPrompter prompter;
    QStringList opened;
    std::unique_ptr<RecordingEngine> engine;
};

class ViewerTest : public EngineTest {
protected:
    explicit ViewerTest(const QString& sub = QStringLiteral("Help")) : help(sub) {}

    void SetUp() override
    {
        startEngine(help.folder(), QPoint(100, 50));
        engine->HomePage = "home.htm";
    }

    DocurioViewer* open(const QString& page)
    {
        engine->Run(help.path(page));
        return engine->viewer();
    }

    static QString shown(DocurioViewer* v) { return v->HelpView->currentFile(); }
    static QTreeWidgetItem* row(QTreeWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    HelpFolderFixture help;
};
