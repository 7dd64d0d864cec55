#include "app/AboutWindow.h"

#include "app/AppHooks.h"
#include "base/Globals.h"
#include "app/LicenseView.h"
#include "app/WindowKit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

QPointer<AboutWindow> AboutWindow::s_instance;

AboutWindow* AboutWindow::existing() { return s_instance; }

AboutWindow* AboutWindow::ShowAbout(QWidget* parent)
{
    if (!s_instance)
        s_instance = new AboutWindow(parent);
    s_instance->show();
    s_instance->raise();
    s_instance->activateWindow();
    return s_instance;
}

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName("AboutWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("About");
    setFixedSize(398, 213);

    // Text sizes are those of a 72-dpi design, where a point is a pixel: as
    // pixel sizes the texts fit their labels as designed.
    auto label = [this](const char* name, int l, int t, int w, int h, int pixelSize,
                        const QString& text) {
        auto* lb = new QLabel(this);
        lb->setObjectName(name);
        lb->setGeometry(l, t, w, h);
        lb->setTextFormat(Qt::PlainText);
        lb->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (pixelSize > 0) {
            QFont f = lb->font();
            f.setPixelSize(pixelSize);
            lb->setFont(f);
        }
        lb->setText(text);
        return lb;
    };

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(20, 20, 358, 141);

    StaticText2 = label("StaticText2", 127, 54, 144, 20, 12, QString());
    StaticText3 = label("StaticText3", 92, 94, 214, 20, 12, "All Rights Reserved");
    StaticText4 = label("StaticText4", 68, 74, 262, 20, 12, "Copyright \u00A9 Dorventa");
    Canvas1 = WindowKit::MakeIconCanvas(this, "Canvas1", 37, 34, 51, 51);
    StaticText1 = label("StaticText1", 127, 34, 144, 20, 0, "Dorventa ZN7 Utility");
    StaticText5 = label("StaticText5", 102, 114, 194, 20, 12, "ZN7 Utility team");
    StaticText6 = label("StaticText6", 40, 133, 319, 20, 12,
                        QStringLiteral("Built with Qt ") + QStringLiteral(QT_VERSION_STR));

    PushButton1 = new QPushButton("View License Agreement", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(20, 176, 182, 20);
    PushButton1->setAutoDefault(false);

    PushButton2 = new QPushButton("OK", this);
    PushButton2->setObjectName("PushButton2");
    PushButton2->setGeometry(292, 176, 86, 20);
    PushButton2->setAutoDefault(false);
    PushButton2->setDefault(true); // Return presses OK

    setTabOrder(PushButton1, PushButton2);
    connect(PushButton1, &QPushButton::clicked, this, &AboutWindow::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &AboutWindow::PushButton2_Action);

    StaticText2_Open();
    Event_Open();
}

void AboutWindow::Event_Open() { WindowKit::SetPushButtonHeights(this); }

void AboutWindow::StaticText2_Open() { StaticText2->setText("Revision " + App::ShortVersion()); }

void AboutWindow::PushButton1_Action()
{
    QPointer<AboutWindow> self(this);
    Globals::fileToDisplay = "License.rtf";
    LicenseView* viewer = LicenseView::Obtain();
    if (!viewer)
        return; // the viewer reported the missing file itself
    viewer->setWindowTitle("ZN7 Utility License Agreement");
    if (!viewer->isVisible() && self) {
        // Centred over the About box, like a window that belongs to it, as
        // far as the screen lets it be (the viewer is the wider of the two:
        // an About box near a screen edge would put it past the edge); the
        // viewer is not its child, so it outlives the box.
        // A window not yet shown has no frame: it is taken to get the box's.
        const QRect inner = geometry();
        const QRect outer = frameGeometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        QRect r(QPoint(), viewer->size().grownBy(frame));
        r.moveCenter(outer.center());
        if (const QScreen* screen = this->screen())
            r = WindowKit::KeepOnScreen(r, screen->availableGeometry());
        viewer->move(r.topLeft());
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void AboutWindow::PushButton2_Action() { close(); }

void AboutWindow::mousePressEvent(QMouseEvent* e)
{
    // Accept the press so the release comes here; the release closes,
    // whichever button it was.
    m_pressed = true;
    e->accept();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (m_pressed)
        close();
    m_pressed = false;
}

void AboutWindow::keyPressEvent(QKeyEvent* e)
{
    // The box has no cancel button: Escape closes nothing (OK, Return, the
    // close box and a click on the background do).
    if (e->matches(QKeySequence::Cancel)) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
