// The progress window of the long radio operations (firmware load,
// configuration save and restore): a log the callers write step lines into,
// a bar they drive and a Close button they enable when their work is done.
// It starts no work itself; its log is separate from the main activity log.
// It listens to the link: a link lost while it is open is said in its log
// at once, so the person watching an operation sees why it fails.
#pragma once

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class ProgressWin : public QWidget {
    Q_OBJECT
public:
    // The one progress window, created in its design state on first use (and
    // again after it was closed). parent: the window it belongs to.
    static ProgressWin* instance(QWidget* parent = nullptr);
    // The open window, or nullptr.
    static ProgressWin* existing();

    // Appends text and a line end to the log, scrolls to the end, repaints
    // and lets pending events run once.
    void SetActivityLog(const QString& text);

    // The latest lines any progress window showed, newest last, also after
    // it closed (tests read them; a traced full load writes about 2000).
    static const QStringList& linesShown();
    static constexpr int kKeptLines = 10000;

    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* ActivityLog = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CloseIt = nullptr;

    // Handlers (public so tests can reach the logic they carry).
    bool ActivityLog_KeyDown(int key, Qt::KeyboardModifiers mods);
    bool ActivityLog_MouseDown(const QPoint& globalPos, Qt::MouseButton button);
    void ActivityLog_TextChange();
    void CloseIt_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit ProgressWin(QWidget* parent);
    void Event_Open();
    // Appends a line and shows it, letting no event run.
    void appendLine(const QString& text);

    static QPointer<ProgressWin> s_instance;
};
