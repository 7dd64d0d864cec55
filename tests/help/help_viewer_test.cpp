// The help window: how the engine opens and replaces it, the toolbar and the
// history, link handling in the page view, the splitter, fonts and keys.
#include "ViewerFixture.h"

#include "help/HelpCanvas.h"
#include "help/HelpPictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

TEST_F(ViewerTest, OpensAtTheRememberedPlaceAndASecondRequestReplacesIt)
{
    QPointer<DocurioViewer> first = open("home.htm");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "ZN7 Utility Help");
    EXPECT_EQ(first->geometry(), QRect(180, 130, 800, 400));
    EXPECT_EQ(shown(first), help.path("home.htm"));
    EXPECT_EQ(first->HelpTabs->currentIndex(), 0);
    EXPECT_FALSE(first->BtnPrint->isVisible());
    // The opening page is the one history entry; Back is dim.
    EXPECT_EQ(first->history().files(), (QStringList{help.path("home.htm"), ""}));
    EXPECT_FALSE(first->history().isBack());

    first->setGeometry(300, 200, 640, 480);
    QPointer<DocurioViewer> second = open("power.htm");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // closed and gone
    ASSERT_TRUE(second);
    EXPECT_EQ(second->geometry(), QRect(300, 200, 640, 480));
    EXPECT_EQ(second->history().upper(), 1);
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        viewers += qobject_cast<DocurioViewer*>(w) && w->isVisible();
    EXPECT_EQ(viewers, 1);
    // Losing the focus keeps the place too.
    second->move(320, 210);
    second->Event_Deactivate();
    EXPECT_EQ(DocurioGlobals::DQWinLeft, second->geometry().x());
    EXPECT_EQ(DocurioGlobals::DQWinTop, second->geometry().y());
}

TEST_F(ViewerTest, StartErrorsKeepTheWindowShut)
{
    help.write("dqtoc.xml", "<helpbook><chapter name='x'>");
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("The Help System encounted a problem."));
    EXPECT_TRUE(prompter.messages[0].contains("valid XML file that is compatible with Docurio's TOC"));

    // Both files missing: both messages, then no window.
    prompter.messages.clear();
    QFile::remove(help.path("dqtoc.xml"));
    QFile::remove(help.path("dqindex.xml"));
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[0].contains("dqtoc.xml"));
    EXPECT_TRUE(prompter.messages[1].contains("dqindex.xml"));

    prompter.messages.clear();
    engine->HelpFolder = help.folder() + "/Gone";
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(
        "The \"Gone\" folder is missing! This folder must remain in the same directory as the application."));
}

TEST_F(ViewerTest, BackNextHomeAndTheHistoryMenu)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const QString home = help.path("home.htm"), power = help.path("power.htm"),
                  notes = help.path("notes.txt");
    // Nothing to walk yet: presses do nothing, no hover frame, no menu.
    v->BtnBack->press();
    v->BtnNext->press();
    v->BtnHistory->press();
    EXPECT_EQ(v->DQRecentMenu(), nullptr);
    v->BtnBack->onMouseEnter();
    EXPECT_FALSE(v->BtnBack->frame().has_value());

    v->HelpView->followLink(QUrl("power.htm")); // a link followed in the page
    EXPECT_EQ(shown(v), power);
    EXPECT_EQ(v->history().files(), (QStringList{power, home, ""}));
    EXPECT_TRUE(v->history().isBack());
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Power supply");
    v->BtnBack->onMouseEnter();
    EXPECT_EQ(v->BtnBack->frame(), v->LightShade);

    v->BtnBack->press();
    EXPECT_EQ(shown(v), home);
    EXPECT_FALSE(v->BtnBack->frame().has_value()); // repainted from scratch
    EXPECT_EQ(v->history().current(), 1);
    EXPECT_TRUE(v->history().isNext());
    EXPECT_FALSE(v->history().isBack());
    EXPECT_EQ(v->history().upper(), 2); // walking adds nothing

    // A page opened from the contents while walked back lands in between.
    QTreeWidgetItem* notesRow = row(v->HelpList, "Notes");
    ASSERT_TRUE(notesRow);
    v->HelpList->setCurrentItem(notesRow);
    v->GetSelectedTopic(notesRow, 0);
    EXPECT_EQ(shown(v), notes);
    EXPECT_EQ(v->history().files(), (QStringList{power, notes, home, ""}));
    EXPECT_EQ(v->history().current(), 1);

    v->BtnNext->press();
    EXPECT_EQ(shown(v), power);
    EXPECT_FALSE(v->history().isNext());
    v->BtnHome->press();
    EXPECT_EQ(shown(v), home);
    EXPECT_EQ(v->history().files().first(), home);

    v->BtnHistory->press();
    QMenu* menu = v->DQRecentMenu();
    ASSERT_TRUE(menu);
    QStringList titles;
    QAction* notesEntry = nullptr;
    for (QAction* a : menu->actions()) {
        titles << a->text();
        if (a->text() == "Notes")
            notesEntry = a;
    }
    EXPECT_EQ(titles, (QStringList{"Home", "Power supply", "Notes", "Home"}));
    EXPECT_TRUE(menu->actions().first()->isChecked());
    menu->close();
    // Reopening from the menu records the page again at the position shown.
    ASSERT_TRUE(notesEntry);
    notesEntry->trigger();
    EXPECT_EQ(shown(v), notes);
    EXPECT_EQ(v->history().files().first(), notes);
    EXPECT_EQ(v->history().upper(), 5);
    // A history entry whose file went away does nothing.
    v->BtnHistory->press();
    QFile::remove(power);
    for (QAction* a : v->DQRecentMenu()->actions())
        if (a->text() == "Power supply")
            a->trigger();
    EXPECT_EQ(shown(v), notes);
    v->DQRecentMenu()->close();
}

TEST_F(ViewerTest, LinksInThePage)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const int entries = v->history().upper();
    // An anchor of the page on show stays on it.
    v->HelpView->followLink(QUrl("#top"));
    EXPECT_EQ(shown(v), help.path("home.htm"));
    // Web and mail addresses go to the desktop, as they are; the page stays.
    v->HelpView->followLink(QUrl("HTTPS://example.com/a?b=c"));
    v->HelpView->followLink(QUrl("mailto:me@example.com"));
    EXPECT_EQ(opened, (QStringList{"https://example.com/a?b=c", "mailto:me@example.com"}));
    // Script links reach the engine's hook only; other schemes, and files
    // outside the help folder, open nothing.
    v->HelpView->followLink(QUrl("DQScript:say%20hi%26'bye'"));
    EXPECT_EQ(engine->scripts, QStringList{"say hi&\"bye\""});
    for (const QUrl& u : {QUrl("javascript:alert(1)"), QUrl("../outside.htm"),
                          QUrl::fromLocalFile(help.outside()), QUrl("file:///etc/passwd"),
                          QUrl("file:///etc/passwd?u=http://example.com")}) {
        v->HelpView->followLink(u);
        EXPECT_EQ(shown(v), help.path("home.htm")) << u.toString().toStdString();
    }
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(v->history().upper(), entries);

    // A link to a picture shows it without a history entry.
    v->HelpView->followLink(QUrl("pic.png"));
    EXPECT_EQ(shown(v), help.path("pic.png"));
    EXPECT_EQ(v->history().upper(), entries);

    // The status line shows outside addresses and the script hint only.
    v->HelpView_StatusChanged("http://example.com");
    EXPECT_EQ(v->StatusLabel->text(), "http://example.com");
    v->HelpView_StatusChanged("DQScript:x");
    EXPECT_EQ(v->StatusLabel->text(), "Click to Run Script");
    v->HelpView_StatusChanged(QUrl::fromLocalFile(help.path("power.htm")).toString());
    EXPECT_EQ(v->StatusLabel->text(), "");

    // A page too large to show is reported by the page view's error box.
    help.write("huge.htm", QByteArray(3 << 20, 'x'));
    v->HelpView->followLink(QUrl("huge.htm"));
    EXPECT_EQ(shown(v), help.path("pic.png"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains("HTMLViewer.Error (1): "));
}

class OddFolderTest : public ViewerTest {
protected:
    OddFolderTest() : ViewerTest(QStringLiteral("my help #1 %20 & more")) {}
};

TEST_F(OddFolderTest, AFolderWithBlanksAndSignsStillRecordsHistory)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    v->HelpView->followLink(QUrl("power.htm"));
    EXPECT_EQ(shown(v), help.path("power.htm"));
    EXPECT_EQ(v->history().files().first(), help.path("power.htm"));
    EXPECT_EQ(v->history().titles().first(), "Power supply");
    EXPECT_TRUE(v->HelpView->missingResources().isEmpty());
    // A file whose name has an apostrophe is titled from the contents too.
    v->HelpView->followLink(QUrl("o'brien.htm"));
    EXPECT_EQ(v->history().titles().first(), "O'Brien's page");
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "O'Brien's page");
}

TEST_F(ViewerTest, SplitterDragAndCursor)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    v->resize(700, 400);
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_EQ(v->HelpView->geometry(), QRect(240, 0, 460, 370));
    EXPECT_EQ(v->StatusLabel->geometry(), QRect(243, 375, 442, 20));
    EXPECT_FALSE(v->Event_MouseDown(200, 100));
    EXPECT_FALSE(v->Event_MouseDown(235, 44));
    EXPECT_TRUE(v->Event_MouseDown(235, 45));
    v->Event_MouseDrag(600, 300);
    EXPECT_EQ(v->HelpList->width(), 481);
    EXPECT_EQ(v->IndexList->width(), 481);
    EXPECT_EQ(v->SearchField->width(), 440);
    EXPECT_EQ(v->SearchBtn->x() - 1, 450); // in window coordinates
    EXPECT_EQ(v->HelpTabs->width(), 482);
    EXPECT_EQ(v->VertGrabber->x(), 483);
    EXPECT_EQ(v->HelpView->geometry(), QRect(490, 0, 210, 370));
    EXPECT_EQ(v->TopNavSpacer->width(), 490);
    EXPECT_EQ(v->TopNavBar->width(), 382);
    EXPECT_EQ(v->StatusLabel->geometry(), QRect(493, 375, 191, 20));
    v->Event_MouseDrag(100, 300);
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_TRUE(v->IsCursorGrabbing(231, 100));
    v->Event_MouseMove(235, 100);
    EXPECT_EQ(v->cursor().shape(), Qt::SizeHorCursor);
    v->Event_MouseMove(250, 100);
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);

    // Resizing keeps the boundary; controls follow their edges.
    v->resize(400, 200);
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_EQ(v->HelpList->height(), 126);
    EXPECT_EQ(v->VertGrabber->y(), 100);
    EXPECT_EQ(v->BtnUp->y(), 176);
    EXPECT_EQ(v->HelpView->geometry(), QRect(240, 0, 160, 170));
}

TEST_F(ViewerTest, FontButtonsTabsAndKeys)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    auto size = [&](QWidget* w) { return w->font().pointSize(); };
    EXPECT_EQ(size(v->StatusLabel), 11);
    v->BtnSmaller->press();
    v->BtnSmaller->press();
    v->BtnSmaller->press();
    for (QWidget* w : std::initializer_list<QWidget*>{v->HelpList, v->IndexList, v->SearchList,
                                                      v->IndexField, v->SearchField, v->StatusLabel})
        EXPECT_EQ(size(w), 9) << w->objectName().toStdString();
    for (int i = 0; i < 9; ++i)
        v->BtnLarger->press();
    EXPECT_EQ(size(v->IndexList), 16);
    v->SetFontSize(17);
    EXPECT_EQ(size(v->HelpList), 11);
    v->SetFontName("NoSuchFontAnywhere");
    EXPECT_EQ(v->HelpList->font().family(), QApplication::font().family());

    v->TabSelected(1);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 1);
    EXPECT_TRUE(v->BtnCollapse->isHidden());
    v->StatusLabel->setText("x");
    v->TabSelected(2);
    EXPECT_EQ(v->StatusLabel->text(), ""); // a change of tab empties the status line
    v->TabSelected(5);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
    v->BtnContents->press();
    EXPECT_EQ(v->HelpTabs->currentIndex(), 0);
    EXPECT_FALSE(v->BtnExpand->isHidden());

    EXPECT_FALSE(v->Event_KeyDown("w", Qt::NoModifier));
    EXPECT_TRUE(v->isVisible());
    QPointer<DocurioViewer> guard = v;
    EXPECT_FALSE(v->Event_KeyDown("W", Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(guard && guard->isVisible());
    EXPECT_EQ(DocurioGlobals::DQWinWidth, 800);
}

TEST(HelpPictures, EveryPictureIsThereAndShared)
{
    for (const QString& name : HelpPictures::fileNames())
        EXPECT_FALSE(HelpPictures::picture(name).isNull()) << name.toStdString();
    EXPECT_EQ(&_x_navback(), &HelpPictures::picture("navback.bmp"));
    EXPECT_TRUE(HelpPictures::picture("nosuch.bmp").isNull());
    // A toolbar face drawn through its mask keeps the face's size and is
    // transparent outside the shape.
    const QImage composed =
        HelpPictures::compose(_x_navbackcr(), _x_navbackmask(), _x_navback().size()).toImage();
    EXPECT_EQ(composed.size(), _x_navback().size());
    EXPECT_EQ(qAlpha(composed.pixel(composed.width() - 1, 0)), 0);
    EXPECT_EQ(qAlpha(composed.pixel(composed.width() / 2, composed.height() / 2)), 255);
}

} // namespace

namespace {

TEST_F(ViewerTest, APageReadsNothingFromOutsideTheFolder)
{
    QImage img(3, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString outsidePicture = QFileInfo(help.outside()).absolutePath() + "/secret.png";
    ASSERT_TRUE(img.save(outsidePicture));
    help.write("peek.htm", "<html><body><img src=\"../secret.png\"><img src=\""
                               + QUrl::fromLocalFile(outsidePicture).toEncoded()
                               + "\"><img src=\"pic.png\"></body></html>");
    DocurioViewer* v = open("peek.htm");
    ASSERT_TRUE(v);
    v->HelpView->document()->size(); // lays the page out, pictures and all
    // Both name the same file, which the document asks for once.
    ASSERT_FALSE(v->HelpView->missingResources().isEmpty());
    for (const QString& m : v->HelpView->missingResources())
        EXPECT_TRUE(m.endsWith("secret.png")) << m.toStdString();
    for (const QString& src : {QStringLiteral("../secret.png"),
                               QUrl::fromLocalFile(outsidePicture).toString()}) {
        const QVariant r = v->HelpView->document()->resource(QTextDocument::ImageResource, QUrl(src));
        EXPECT_TRUE(qvariant_cast<QImage>(r).isNull()) << src.toStdString();
    }
    const QVariant inside =
        v->HelpView->document()->resource(QTextDocument::ImageResource, QUrl("pic.png"));
    EXPECT_FALSE(qvariant_cast<QImage>(inside).isNull());
}

} // namespace

namespace {

TEST_F(ViewerTest, PackedVolumeStandInCopiesItsTreeIntoAFreshFolder)
{
    // The packed volume is a folder standing in for the file; it is never
    // switched on in the program, but its copy must be whole and fresh.
    QTemporaryDir volume;
    QDir().mkpath(volume.filePath("sub"));
    QFile(volume.filePath("sub/a.htm")).open(QIODevice::WriteOnly);
    QFile top(volume.filePath("dqtoc.xml"));
    ASSERT_TRUE(top.open(QIODevice::WriteOnly));
    top.write("<helpbook/>");
    top.close();
    ASSERT_TRUE(engine->VVInitialize(volume.path()));
    const QString copy = engine->HelpFolder;
    EXPECT_NE(copy, help.folder());
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("Help"));
    EXPECT_TRUE(QFileInfo(copy + "/sub/a.htm").isFile());
    EXPECT_TRUE(QFileInfo(copy + "/dqtoc.xml").isFile());
    EXPECT_TRUE(prompter.messages.isEmpty());
    QDir(copy).removeRecursively();

    // Not a volume: the help folder is cleared and the user told.
    EXPECT_FALSE(engine->VVInitialize(volume.filePath("dqtoc.xml")));
    EXPECT_TRUE(engine->HelpFolder.isEmpty());
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("VirtualVolume"));
}

} // namespace
