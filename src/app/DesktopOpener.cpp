#include "app/DesktopOpener.h"

#include "app/MyMsgBoxWin.h"

#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace DesktopOpener {

void open(const QString& target, const QString& failureText, QWidget* parent)
{
    // No parent: the program's closing must not kill a viewer the opener
    // runs in the foreground. Its output goes nowhere, so a talkative
    // viewer never blocks on a full pipe.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({target});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QWidget> over = parent;
    // Said without waiting: the answer may come in the middle of a radio
    // operation's wait, which a modal box would hold up.
    const auto fail = [failureText, over] { MyMsgBoxWin::ShowMessage(failureText, over); };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, fail](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart)
                             return;
                         fail();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                         opener->deleteLater();
                     });
    opener->start();
}

} // namespace DesktopOpener
