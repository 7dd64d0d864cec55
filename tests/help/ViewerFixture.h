// A help engine over a help folder (the small fixture folder, or the one the
// program ships), with the desktop opener and the script hook recorded and
// message boxes answered by a script.
#pragma once

#include "HelpFixture.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <memory>

class RecordingEngine : public DocurioEngine {
public:
    using DocurioEngine::DocurioEngine;
    QStringList scripts;
    void RunScript(const QString& script) override { scripts << script; }
};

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

    ScriptedPrompter prompter;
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
