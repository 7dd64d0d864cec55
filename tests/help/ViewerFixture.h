// A help engine over the small fixture folder, with the desktop opener and
// the script hook recorded and message boxes answered by a script.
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

class ViewerTest : public ::testing::Test {
protected:
    explicit ViewerTest(const QString& sub = QStringLiteral("Help")) : help(sub) {}

    void SetUp() override
    {
        engine = std::make_unique<RecordingEngine>(help.folder(), QPoint(100, 50));
        engine->HomePage = "home.htm";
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
    static QString kind(QTreeWidgetItem* r) { return r->data(0, DocurioViewer::kCell2).toString(); }

    HelpFolderFixture help;
    ScriptedPrompter prompter;
    QStringList opened;
    std::unique_ptr<RecordingEngine> engine;
};
