// Linked into the real start-up code: answers every question on stdout
// instead of waiting for a user, then quits the way a user does, through
// File > Quit, once the main window is up.
#include "app/MenuBar1.h"
#include "app/Prompter.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class ConsolePrompter : public Prompter {
public:
    void message(const QString& text, QWidget*) override
    {
        std::printf("message: %s\n", qPrintable(QString(text).replace('\n', "\\n")));
        std::fflush(stdout);
    }
    int choose(const QString& text, const QStringList&, int def, int, QWidget*) override
    {
        std::printf("question: %s\n", qPrintable(text));
        return def;
    }
    int exec(QDialog*) override { return 0; }
};

void probe()
{
    static ConsolePrompter prompter;
    Prompter::install(&prompter);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("Window1") && w->isVisible()) {
                poll->stop();
                std::printf("shown: %s\n", qPrintable(w->windowTitle()));
                std::fflush(stdout);
                MenuBar1::instance().FileQuit->trigger();
                return;
            }
        }
    });
    poll->start(100);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(probe)
