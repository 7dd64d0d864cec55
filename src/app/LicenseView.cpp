/*
 * Shows a text file from the help folder in a single, reusable window. Obtain() creates the window
 * and has Event_Open() load the file named in Globals::fileToDisplay, so that name must be set
 * first. The caller gets a filled but still hidden window to show, or null when loading failed.
 * Pending events run during loading, so the code checks after each such point that the window
 * still exists.
 */
#include "app/LicenseView.h"

#include "app/AppHooks.h"
#include "base/Globals.h"
#include "base/SafeFile.h"
#include "app/ProgressWheel.h"
#include "app/Prompter.h"
#include "app/RtfFill.h"
#include "app/WindowKit.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {
constexpr int kLeft = 13, kTop = 14;
// Space kept beside and below the text at the 765 by 503 start size: 13 pixels right, 51 below.
constexpr int kRightMargin = 765 - 13 - 739;
constexpr int kBottomMargin = 503 - 14 - 438;
// A licence text is a few dozen KB; a file far past that is not read.
constexpr qint64 kMaxLicenceBytes = 1 << 20;
}

QPointer<LicenseView> LicenseView::s_instance;

LicenseView* LicenseView::existing() { return s_instance; }

LicenseView* LicenseView::Obtain()
{
    // A viewer already open is handed back as it stands; the file is not loaded again.
    if (s_instance)
        return s_instance;
    QPointer<LicenseView> v = new LicenseView();
    // Set before loading, so a call arriving while events run gets this viewer instead of making a
    // second one.
    s_instance = v;
    if (!v->Event_Open()) {
        // Never shown: nothing of it may stay behind.
        delete v.data();
        // If the window died during loading, v is already null and the delete did nothing.
        return nullptr;
    }
    return v;
}

LicenseView::LicenseView()
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint)
{
    setObjectName("LicenseView");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The text area does not exist yet, but Qt holds back a hidden widget's resize event until it
    // is shown, so resizeEvent() finds it.
    resize(765, 503);

    TextArea1 = new QTextEdit(this);
    TextArea1->setObjectName("TextArea1");
    TextArea1->setGeometry(kLeft, kTop, 739, 438);
    TextArea1->setReadOnly(true);
    TextArea1->setAcceptRichText(false); // content comes only through the RTF reader
    TextArea1->setFocusPolicy(Qt::NoFocus);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = TextArea1->palette();
    pal.setColor(QPalette::Base, Qt::white);
    TextArea1->setPalette(pal);

    ProgressWheel1 = new ProgressWheel(this);
    ProgressWheel1->setObjectName("ProgressWheel1");
    ProgressWheel1->setGeometry(366, 217, 32, 32);

    PushButton1 = new QPushButton("Close", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(655, 464, 80, 20);
    // The cancel button: Escape presses it (reject() closes the window).
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(false);
    connect(PushButton1, &QPushButton::clicked, this, &LicenseView::PushButton1_Action);
}

bool LicenseView::Event_Open()
{
    QPointer<LicenseView> self(this);
    WindowKit::SetPushButtonHeights(this);

    ProgressWheel1->setVisible(true);
    App::DoEvents(-1);
    if (!self)
        return false;

    // Copied, so the path and the error texts keep one name even if the global changes while
    // events run below.
    const QString name = Globals::fileToDisplay;
    const QString path = QDir(Globals::appHelpFolder).filePath(name);
    setWindowTitle("ZN7 License Agreement");
    App::DoEvents(-1);
    if (!self)
        return false;

    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        Prompter::instance().message("ERROR: File not found! (" + name + ")");
        return false;
    }
    QByteArray data;
    QString why;
    if (!SafeFile::ReadRegular(path, kMaxLicenceBytes, &data, &why)) {
        Prompter::instance().message("ERROR: File not read! (" + name + ": " + why + ")");
        return false;
    }
    RtfReader::Fill(TextArea1->document(), RtfReader::Parse(data));
    // The reader starts at the top of the agreement, not where the text ended.
    TextArea1->moveCursor(QTextCursor::Start);
    TextArea1->verticalScrollBar()->setValue(0);
    ProgressWheel1->setVisible(false);
    TextArea1->update();
    return true;
}

void LicenseView::PushButton1_Action() { close(); }

void LicenseView::resizeEvent(QResizeEvent* e)
{
    // At 900 by 600 the text gets 874 by 535. At the minimum height of 64 the sum is -1, which
    // qMax turns into 0.
    QDialog::resizeEvent(e);
    // The text follows all four edges; the wheel and "Close" keep their places.
    TextArea1->setGeometry(kLeft, kTop, qMax(0, width() - kLeft - kRightMargin),
                           qMax(0, height() - kTop - kBottomMargin));
}
