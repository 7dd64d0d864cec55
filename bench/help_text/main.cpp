// The page-text pass of the search (tags and references stripped) and the
// search-term highlighting, on pages up to the page size cap: an ordinary
// page and pages made of what makes a careless scanner look far ahead at
// every character (a '<' that never closes, an '&' with no ';', a '<'
// before every CR). Each time is set against case-folding the same text
// (one pass over it, which the search does anyway), and each size is
// doubled, so a pass that is not linear shows as a growing ratio.
//
// Then the help window's page view opening pages of up to the size cap,
// among them pages whose text offers no place to break a line and pages
// whose mark-up is too costly to read (shown as plain text): the time
// until the page is shown (read, reckoned, built, its first screen laid out
// and painted) against one second, and the time until it is laid out to
// its end (which the view does in steps while the program goes on) against
// the ordinary page.
//
//   bench_help_text [largest size in K characters]   (default 2048)
//
// Pages made to stop the view (style sheets, sibling rules, tags read two
// ways, tables and lists, selectors of many tests, many lines, one large
// picture under many names, pictures whose decoding costs far past their
// pixels): each is opened in a process of its own, given
// at most the cap in seconds, and its time, CPU time and peak memory are
// reported, with what the reckoning makes of the page; a page that took
// longer is shown as "> cap", one that killed its process by the signal.
//
//   bench_help_text --pages [--cap seconds] [--only text]   (default cap 30)
//
// How the page view's own import and layout of a page grow with what the
// page holds (the figures the reckoning's costs are set from), each size
// in a process of its own, and what the reckoning makes of each:
//
//   bench_help_text --growth [--cap seconds] [--only text]
//
// What the reckoning makes of one page file:
//
//   bench_help_text --reckon file
#include "PictureBytes.h"
#include "help/HelpPageView.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"
#include "help/core/SearchMark.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString ordinary(int size)
{
    const QString para = QStringLiteral(
        "<p>The <b>power</b> supply must give 13.8&nbsp;V &amp; 2&nbsp;A; see the "
        "<a href=\"power.htm\">power page</a> and caf&eacute; notes.</p>\r\n");
    QString s = QStringLiteral("<html><head><title>T</title></head><body>\r\n");
    while (s.size() < size)
        s += para;
    return s.left(size);
}

QString repeated(const QString& unit, int size)
{
    QString s = QStringLiteral("<body>");
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s.left(size);
}

// Style rules that look up through every level around each element.
QByteArray climbing()
{
    QByteArray out;
    for (int i = 0; i < 200; ++i)
        out += "p div.x" + QByteArray::number(i % 3) + " div { margin-left: "
               + QByteArray::number(i) + "px }\n";
    return out;
}

// The best of three runs, in ms.
double best(const std::function<void()>& f)
{
    double out = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        out = std::min(out, double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

struct Opening {
    double shownMs;   // read, built, and its first screen painted: the wait before it answers
    double laidOutMs; // and laid out to its end (the view does that later, in steps)
};

// The best of `runs` openings of a page in the view.
Opening openPage(HelpPageView& view, const QString& path, int runs = 3)
{
    Opening best{1e300, 1e300};
    for (int i = 0; i < runs; ++i) {
        // The page shown before goes, as it would between two events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        if (!view.loadFile(path))
            return {-1, -1};
        (void)view.grab(); // its first screen painted
        const double shown = double(t.nsecsElapsed()) / 1e6;
        (void)view.document()->size();
        best.shownMs = std::min(best.shownMs, shown);
        best.laidOutMs = std::min(best.laidOutMs, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return f.fileName();
}

void pageViewRows(int largestK)
{
    QTemporaryDir dir;
    HelpPageView view(nullptr);
    view.setHelpFolder(dir.path());
    view.resize(460, 370); // the page view of the help window at its design size
    view.show();
    auto write = [&](const QString& name, const QByteArray& bytes) {
        return writeFile(dir.filePath(name), bytes);
    };
    // Every page just under the size cap of a page file.
    const qint64 bytes = std::min<qint64>(qint64(largestK) * 1024, HelpFiles::kMaxPageBytes) - 64;
    auto fill = [&](const QByteArray& head, const QByteArray& unit, const QByteArray& tail) {
        QByteArray b = head;
        b.reserve(bytes + unit.size());
        while (b.size() + unit.size() + tail.size() <= bytes)
            b += unit;
        return b + tail;
    };
    const QByteArray body = "<html><body>", end = "</body></html>";
    const QByteArray styled = "<html><head><style>" + climbing() + "</style></head><body>";
    const int levels = 98; // spans nested within html and body
    const QByteArray nested =
        QByteArray("<span>").repeated(levels) + "x" + QByteArray("</span>").repeated(levels);
    const struct {
        const char* name;
        QString file;
    } pages[] = {
        {"ordinary page", write("ordinary.htm", ordinary(int(bytes)).toUtf8())},
        {"one word", write("word.htm", fill(body, "x", end))},
        {"'&a' repeated", write("amp.htm", fill(body, "&a", end))},
        {"'&#65;' repeated", write("ref.htm", fill(body, "&#65;", end))},
        {"'<b>x</b>' repeated", write("bold.htm", fill(body, "<b>x</b>", end))},
        {"one paragraph of words", write("para.htm", fill(body, "word ", end))},
        {"one word, text file", write("word.txt", fill("", "x", ""))},
        // Mark-up that costs the view's reading far more than its size:
        // shown as plain text, and the deepest nesting it still reads.
        {"'<span>x' never closed", write("spans.htm", fill(body, "<span>x", end))},
        {"named places", write("anchors.htm", fill(body, "<a name=n>t</a> ", end))},
        {"nested rules, deep divs",
         write("rules.htm", fill(styled, QByteArray("<div>").repeated(1000), end))},
        {"spans nested 98 deep", write("nested.htm", fill(body, nested, end))},
    };
    std::printf("\n%-24s %8s %10s %10s %12s %10s\n", "page in the view", "K bytes", "shown ms",
                "shown/1 s", "laid out ms", "/ordinary");
    double ordinaryMs = 0;
    for (const auto& p : pages) {
        const Opening o = openPage(view, p.file);
        if (ordinaryMs == 0)
            ordinaryMs = o.laidOutMs;
        std::printf("%-24s %8lld %10.1f %10.2f %12.1f %10.2f\n", p.name,
                    (long long)(QFile(p.file).size() / 1024), o.shownMs, o.shownMs / 1000,
                    o.laidOutMs, o.laidOutMs / ordinaryMs);
    }
}

// ---------------------------------------------------------------------------
// Pages in a process of their own, with a time cap.

// A page of the help folder: a heading first (so that mark-up and plain
// text can be told apart), then the body, then a last line.
QByteArray helpPage(const QByteArray& head, const QByteArray& body)
{
    return "<html><head><title>T</title>" + head + "</head><body><h1>Top</h1>\n" + body
           + "\n<p>Bottom</p></body></html>";
}

QByteArray times(const QByteArray& unit, int n)
{
    return unit.repeated(n);
}

struct Made {
    QByteArray name;
    QByteArray bytes;
    QString suffix = QStringLiteral("htm");
    QVector<QPair<QString, QByteArray>> beside = {}; // files the page names
};

// The pages that stopped the view, and pages like them that it must show.
QVector<Made> stoppingPages()
{
    QVector<Made> out;
    out.append({"@media{ nested 20,000 deep",
                helpPage("<style>" + times("@media{", 20000) + "</style>", "<p>text</p>")});
    out.append({"';' 1,000,000 times in a style",
                helpPage("<style>" + times(";", 1000000) + "</style>", "<p>text</p>")});
    out.append({"'q ~ .x' over 10,000 siblings",
                helpPage("<style>q ~ .x { color: red }</style>", times("<p class=x>x</p>", 10000))});
    out.append({"'<span a=b/ >' 100,000 times", helpPage("", times("<span a=b/ >", 100000))});
    {
        QByteArray rows;
        for (int r = 0; r < 20; ++r)
            rows += "<tr>" + times("<td>x</td>", 5000) + "</tr>\n";
        out.append({"table 20 rows of 5,000 cells", helpPage("", "<table>" + rows + "</table>")});
    }
    {
        QByteArray rows;
        for (int r = 0; r < 3900; ++r)
            rows += "<tr>" + times("<td>x", 100) + "</tr>\n";
        out.append({"3,900 x 100 unclosed cells", helpPage("", "<table>" + rows + "</table>")});
    }
    out.append({"list of 40,000 unclosed items", helpPage("", "<ul>" + times("<li>x\n", 40000) + "</ul>")});
    out.append({"100 cells spanning 20,000 columns",
                helpPage("", "<table><tr>" + times("<td colspan=20000>x</td>", 100) + "</tr></table>")});
    {
        // An ordinary table: its columns declared, a field in each cell.
        QByteArray rows;
        for (int r = 0; r < 20; ++r)
            rows += "<tr>" + times("<td><input type=checkbox> on</td>", 100) + "</tr>\n";
        out.append({"table of 100 columns",
                    helpPage("", "<table><colgroup>" + times("<col width=20>", 100) + "</colgroup>\n"
                                     + rows + "</table>")});
    }
    {
        // A selector testing one class 20,000 times, or one attribute, over
        // 100 nested spans of 200 classes each.
        QByteArray classes;
        for (int i = 0; i < 200; ++i)
            classes += (i ? " c" : "c") + QByteArray::number(i);
        const QByteArray spans =
            times("<span class=\"" + classes + "\">", 100) + "x" + times("</span>", 100);
        out.append({"'span.c199' x 20,000, 100 spans",
                    helpPage("<style>span" + times(".c199", 20000) + " { color: red }</style>", spans)});
        const QByteArray titled =
            times("<span title=\"t\" class=\"" + classes + "\">", 100) + "x" + times("</span>", 100);
        out.append({"'span[title=t]' x 20,000, 100 spans",
                    helpPage("<style>span" + times("[title=\"t\"]", 20000) + " { color: red }</style>", titled)});
    }
    out.append({"<pre> of 1,990,000 line ends", helpPage("", "<pre>" + QByteArray(1990000, '\n') + "</pre>")});
    out.append({"text file of 1,000,000 lines", times("x\n", 1000000), QStringLiteral("txt")});
    {
        // Costly enough to fall back to its plain text, itself 1,800,000 lines.
        QByteArray places;
        for (int i = 0; i < 12000; ++i)
            places += "<a name=n" + QByteArray::number(i) + ">t</a> ";
        out.append({"plain text of 1,800,000 lines", helpPage("", places + QByteArray(1800000, '\n'))});
    }
    {
        QByteArray eight = "<html><body>";
        for (int i = 1; i <= 8; ++i)
            eight += "<img src=\"big.png?" + QByteArray::number(i) + "\">";
        out.append({"a 98 K picture (32 MP) 8 times", eight + "</body></html>", QStringLiteral("htm"),
                    {{QStringLiteral("big.png"), BlankPng::make(8192, 4096)}}});
    }
    // Pictures whose decoding costs far more than their pixels, and one
    // past the page's pixels named by absolute paths (@DIR@: the folder
    // the page is written to).
    auto picturePage = [](const QByteArray& names) {
        QByteArray page = "<html><body><p>Top</p>";
        for (const QByteArray& name : names.split(' '))
            page += "<img src=\"" + name + "\">";
        return page + "</body></html>";
    };
    {
        QImage flat(4000, 4000, QImage::Format_RGB32);
        flat.fill(Qt::gray);
        out.append({"JPEG 4000 x 4000, a scan 20,000 times", picturePage("scans.jpg"), QStringLiteral("htm"),
                    {{QStringLiteral("scans.jpg"), PictureBytes::withScans(PictureBytes::jpeg(flat, true), 20000)}}});
    }
    {
        QByteArray texts;
        for (int i = 0; i < 20; ++i)
            texts += PictureBytes::zText("Note", 7900000);
        out.append({"PNG 1 x 1, 20 zTXt of 7.9 MB each", picturePage("texts.png"), QStringLiteral("htm"),
                    {{QStringLiteral("texts.png"), PictureBytes::png(1, 1, texts)}}});
    }
    {
        // 300 runs of codes, each growing to the longest a code may be.
        QList<int> codes;
        for (int run = 0; run < 300; ++run) {
            codes << 256 << 0;
            for (int code = 258; code < 4096; ++code)
                codes << code;
        }
        codes << 257;
        out.append({"GIF 1 x 1, codes for 2.2e9 pixels", picturePage("codes.gif"), QStringLiteral("htm"),
                    {{QStringLiteral("codes.gif"), PictureBytes::gif(1, 1, 1, 1, 8, codes)}}});
    }
    out.append({"picture 5600 x 5600, ten spellings",
                picturePage("@DIR@/big.png @DIR@//big.png @DIR@/./big.png @DIR@/.//big.png @DIR@///big.png "
                            "@DIR@/././big.png @DIR@//./big.png @DIR@/.///big.png @DIR@////big.png "
                            "@DIR@/./././big.png"),
                QStringLiteral("htm"), {{QStringLiteral("big.png"), BlankPng::make(5600, 5600)}}});
    return out;
}

// What a child reports on its one line of output, and how it ended.
struct ChildRun {
    bool finished = false; // within the cap
    int signal = 0;        // the signal that ended it, if any
    double cpuS = 0;
    double peakMB = 0;
    QByteArray output;
};

ChildRun runCapped(const QStringList& args, double capS)
{
    ChildRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    const QByteArray exe = QCoreApplication::applicationFilePath().toLocal8Bit();
    QList<QByteArray> argBytes{exe};
    for (const QString& a : args)
        argBytes << a.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        std::vector<char*> argv;
        for (QByteArray& a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.constData(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    QElapsedTimer t;
    t.start();
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (t.elapsed() > capS * 1000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        QThread::msleep(10);
    }
    char buf[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buf, sizeof buf)) > 0)
        run.output.append(buf, int(got));
    close(pipeFds[0]);
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        run.signal = WTERMSIG(status);
    run.cpuS = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMB = double(usage.ru_maxrss) / 1024;
    return run;
}

// The child's side: one page opened once in the view; prints the time
// until it is shown, until it is laid out, and whether it was read as
// mark-up (its heading kept).
int openOne(const QString& path)
{
    HelpPageView view(nullptr);
    view.setHelpFolder(QFileInfo(path).absolutePath());
    view.resize(460, 370);
    view.show();
    const Opening o = openPage(view, path, 1);
    const bool markup = view.document()->firstBlock().blockFormat().headingLevel() == 1;
    std::printf("%.1f %.1f %s\n", o.shownMs, o.laidOutMs, markup ? "mark-up" : "plain");
    return o.shownMs < 0 ? 1 : 0;
}

QString capped(const ChildRun& r, double capS)
{
    if (r.signal)
        return QStringLiteral("killed by %1").arg(QString::fromLatin1(strsignal(r.signal)));
    if (!r.finished)
        return QStringLiteral("> %1 s").arg(capS);
    return QString();
}

double reckonedMs(const QByteArray& page);

void stoppingRows(double capS, const QString& only)
{
    QTemporaryDir dir;
    std::printf("%-34s %8s %10s %12s %8s %8s %8s %12s\n", "page", "K bytes", "shown ms",
                "laid out ms", "as", "CPU s", "peak MB", "reckoned ms");
    int i = 0;
    for (const Made& m : stoppingPages()) {
        if (!only.isEmpty() && !QString::fromUtf8(m.name).contains(only))
            continue;
        for (const auto& [name, bytes] : m.beside)
            writeFile(dir.filePath(name), bytes);
        const QByteArray bytes = QByteArray(m.bytes).replace("@DIR@", QFile::encodeName(dir.path()));
        const QString file = writeFile(dir.filePath(QStringLiteral("page%1.%2").arg(i++).arg(m.suffix)), bytes);
        const ChildRun r = runCapped({QStringLiteral("--open"), file}, capS);
        const QString cut = capped(r, capS);
        const QList<QByteArray> f = r.output.simplified().split(' ');
        const double reckoned = reckonedMs(m.bytes);
        const QString said = reckoned < 0 ? QStringLiteral("-") : QString::number(reckoned, 'f', 1);
        if (cut.isEmpty() && f.size() == 3)
            std::printf("%-34s %8lld %10s %12s %8s %8.1f %8.0f %12s\n", m.name.constData(),
                        (long long)(m.bytes.size() / 1024), f[0].constData(), f[1].constData(),
                        f[2].constData(), r.cpuS, r.peakMB, qPrintable(said));
        else
            std::printf("%-34s %8lld %23s %8s %8.1f %8.0f %12s\n", m.name.constData(),
                        (long long)(m.bytes.size() / 1024), qPrintable(cut), "-", r.cpuS, r.peakMB,
                        qPrintable(said));
        std::fflush(stdout);
    }
}

// As the page view mends a document before it shows it: a break
// opportunity in every long run, long paragraphs cut where a line may
// break (without it, a page of inline elements in one paragraph costs the
// layout far more than in the view).
void mendAsTheViewDoes(QTextDocument* doc)
{
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.length() <= HelpText::kMaxUnbrokenRun)
            continue;
        const QVector<HelpText::RunMend> mends = HelpText::runMends(block.text());
        for (auto it = mends.crbegin(); it != mends.crend(); ++it) {
            cursor.setPosition(block.position() + int(it->at));
            if (it->newBlock)
                cursor.insertBlock();
            else
                cursor.insertText(QString(QChar(0x200B)));
        }
    }
    cursor.endEditBlock();
}

// The child's side of the growth rows: the page imported by the text
// document itself (no reckoning before it), mended as the view mends it,
// into a text browser of the help window's size, and laid out to its end;
// prints the time until it is built, shown and laid out.
int importOne(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QString html = QString::fromUtf8(f.readAll());
    QTextBrowser view;
    view.resize(460, 370);
    view.show();
    auto* doc = new QTextDocument(&view);
    doc->setUndoRedoEnabled(false);
    doc->setBaseUrl(QUrl::fromLocalFile(path));
    QElapsedTimer t;
    t.start();
    doc->setHtml(html);
    mendAsTheViewDoes(doc);
    const double built = double(t.nsecsElapsed()) / 1e6;
    view.setDocument(doc);
    const double shown = double(t.nsecsElapsed()) / 1e6;
    (void)doc->size();
    std::printf("%.1f %.1f %.1f\n", built, shown, double(t.nsecsElapsed()) / 1e6);
    return 0;
}

// A family of pages that grow in one thing the import's cost depends on.
struct Family {
    const char* name;
    const char* unit;                           // what `count` counts
    std::function<QByteArray(int n)> make;      // the page for n
    std::function<double(int n)> count;         // how many units the page holds
    QVector<int> sizes;
};

QVector<Family> families()
{
    auto pairsOfSpans = [](int n) { return double(n) * (n + 1) / 2; };
    QVector<Family> out;
    out.append({"flat elements '<b>x</b> '", "elements",
                [](int n) { return helpPage("", times("<b>x</b> ", n)); },
                [](int n) { return double(n); }, {10000, 20000, 40000, 80000}});
    out.append({"paragraphs '<p>x</p>'", "elements",
                [](int n) { return helpPage("", times("<p>x</p>", n)); },
                [](int n) { return double(n); }, {10000, 20000, 40000, 80000}});
    out.append({"words in one paragraph", "bytes",
                [](int n) { return helpPage("", "<p>" + times("word ", n / 5) + "</p>"); },
                [](int n) { return double(n); }, {250000, 500000, 1000000, 2000000}});
    out.append({"spans never closed", "element pairs",
                [](int n) { return helpPage("", times("<span>x ", n)); }, pairsOfSpans,
                {2000, 4000, 8000, 16000}});
    out.append({"table cells, 100 columns", "cells",
                [](int n) {
                    QByteArray rows;
                    for (int r = 0; r < n / 100; ++r)
                        rows += "<tr>" + times("<td>x</td>", 100) + "</tr>\n";
                    return helpPage("", "<table>" + rows + "</table>");
                },
                [](int n) { return double(n); }, {10000, 20000, 40000, 80000}});
    out.append({"table cells, 20 rows", "cells",
                [](int n) {
                    QByteArray rows;
                    for (int r = 0; r < 20; ++r)
                        rows += "<tr>" + times("<td>x</td>", n / 20) + "</tr>\n";
                    return helpPage("", "<table>" + rows + "</table>");
                },
                [](int n) { return double(n); }, {10000, 20000, 40000, 80000}});
    out.append({"items of one list", "items squared",
                [](int n) { return helpPage("", "<ul>" + times("<li>x\n", n) + "</ul>"); },
                [](int n) { return double(n) * n; }, {2000, 4000, 8000, 16000}});
    out.append({"one item, paragraphs in a list", "paragraphs squared",
                [](int n) { return helpPage("", "<ul><li>x" + times("<p>y</p>", n) + "</ul>"); },
                [](int n) { return double(n) * n; }, {2000, 4000, 8000, 16000}});
    out.append({"items with a paragraph each", "items squared",
                [](int n) { return helpPage("", "<ul>" + times("<li>x<p>y</p>", n) + "</ul>"); },
                [](int n) { return double(n) * n; }, {2000, 4000, 8000, 16000}});
    out.append({"rules tried, 200 elements", "rules x pairs",
                [](int n) {
                    QByteArray rules;
                    for (int i = 0; i < n; ++i)
                        rules += ".c" + QByteArray::number(i) + " { color: red }\n";
                    return helpPage("<style>" + rules + "</style>", times("<b>x</b> ", 200));
                },
                [](int n) { return double(n) * 200 * 3; }, {1000, 2000, 4000, 8000}});
    out.append({"a rule met by every element", "pairs x declarations",
                [](int n) {
                    return helpPage("<style>b { " + times("color: red; ", 10) + "}</style>",
                                    times("<b>x</b> ", n));
                },
                [](int n) { return double(n) * 3 * 10; }, {10000, 20000, 40000, 80000}});
    out.append({"a rule of many declarations", "pairs x declarations",
                [](int n) {
                    return helpPage("<style>b { " + times("color: red; ", n) + "}</style>",
                                    times("<b>x</b> ", 100));
                },
                [](int n) { return double(n) * 100 * 3; }, {1000, 2000, 4000, 8000}});
    out.append({"'div span' over nested divs", "pairs x depth",
                [](int n) {
                    return helpPage("<style>div span { color: red }</style>",
                                    times("<div>", n) + times("<span>x</span>", n));
                },
                [](int n) { return double(n) * n * n; }, {250, 500, 1000, 2000}});
    out.append({"'p span' over nested divs", "climb steps",
                [](int n) {
                    return helpPage("<style>p span { color: red }</style>",
                                    times("<div>", n) + times("<span>x</span>", n));
                },
                [](int n) { return double(n) * n; }, {500, 1000, 2000, 4000}});
    out.append({"nested divs, spans in the deepest", "climb steps",
                [](int n) { return helpPage("", times("<div>", n) + times("<span>x</span>", n)); },
                [](int n) { return double(n) * n; }, {500, 1000, 2000, 4000}});
    out.append({"paragraphs in a table 6 deep", "elements",
                [](int n) {
                    QByteArray page = times("<p>word word</p>", n);
                    for (int d = 0; d < 6; ++d)
                        page = "<table><tr><td>" + page + "</td><td>y</td></tr></table>";
                    return helpPage("", page);
                },
                [](int n) { return double(n); }, {1000, 2000, 4000, 8000}});
    out.append({"cells of a table 6 deep", "cells",
                [](int n) {
                    QByteArray page;
                    for (int r = 0; r < n / 20; ++r)
                        page += "<tr>" + times("<td>x</td>", 20) + "</tr>";
                    page = "<table>" + page + "</table>";
                    for (int d = 0; d < 5; ++d)
                        page = "<table><tr><td>" + page + "</td><td>y</td></tr></table>";
                    return helpPage("", page);
                },
                [](int n) { return double(n); }, {1000, 2000, 4000, 8000}});
    out.append({"cells spanning 1,000 columns", "grid cells",
                [](int n) {
                    QByteArray page;
                    for (int r = 0; r < n / 1000; ++r)
                        page += "<tr><td colspan=1000>x</td></tr>";
                    return helpPage("", "<table>" + page + "</table>");
                },
                [](int n) { return double(n); }, {10000, 20000, 40000, 80000}});
    out.append({"'q ~ .x' over siblings", "sibling steps",
                [](int n) {
                    return helpPage("<style>q ~ .x { color: red }</style>", times("<p class=x>x</p>", n));
                },
                [](int n) { return double(n) * n * n / 6; }, {500, 1000, 2000, 4000}});
    out.append({"'q + .x' over siblings", "sibling steps",
                [](int n) {
                    return helpPage("<style>q + .x { color: red }</style>", times("<p class=x>x</p>", n));
                },
                [](int n) { return double(n) * n / 2; }, {5000, 10000, 20000, 40000}});
    out.append({"declarations in error, one block", "semicolons x bytes",
                [](int n) { return helpPage("<style>a { " + times("x:;", n) + "}</style>", "<p>x</p>"); },
                [](int n) { return double(n) * 3 * n; }, {5000, 10000, 20000, 40000}});
    out.append({"escapes in a style sheet", "escapes x bytes",
                [](int n) { return helpPage("<style>" + times("\\41", n) + "</style>", "<p>x</p>"); },
                [](int n) { return double(n) * 3 * n; }, {5000, 10000, 20000, 40000}});
    out.append({"declarations in error, style attribute", "semicolons x bytes",
                [](int n) { return helpPage("", "<p style=\"" + times("x:;", n) + "\">x</p>"); },
                [](int n) { return double(n) * 3 * n; }, {5000, 10000, 20000, 40000}});
    out.append({"a style read again at stray end tags", "sheets x bytes",
                [](int n) {
                    return helpPage("<style>" + times("p { color: red }\n", 100) + times("</x>", n)
                                        + "</style>",
                                    "<p>x</p>");
                },
                [](int n) { return double(n) * 1700; }, {1000, 2000, 4000, 8000}});
    {
        // Class tests: each reads the class list of the element it is made
        // on (200 classes here), and a climb makes them on every element
        // around when no element around passes.
        QByteArray classes;
        for (int i = 0; i < 200; ++i)
            classes += (i ? " c" : "c") + QByteArray::number(i);
        const QByteArray spans = times("<span class=\"" + classes + "\">", 100) + "x";
        const double chars = double(classes.size() + 1 + 5);
        auto pairs = [](int depth) { return double(depth) * (depth + 1) / 2; };
        out.append({"class tests on 100 nested spans", "tests x chars read",
                    [=](int n) { return helpPage("<style>span" + times(".c199", n) + " { color: red }</style>", spans); },
                    [=](int n) { return double(n) * pairs(102) * chars; }, {4, 8, 16, 32}});
        out.append({"class tests climbing 100 nested spans", "tests x chars read",
                    [=](int n) {
                        return helpPage("<style>span" + times(".c199", n) + ".zz span { color: red }</style>", spans);
                    },
                    [=](int n) { return double(n) * pairs(102) * 100 * chars; }, {1, 2, 4, 8}});
    }
    out.append({"named places", "places",
                [](int n) {
                    QByteArray b;
                    for (int i = 0; i < n; ++i)
                        b += "<a name=n" + QByteArray::number(i) + ">t</a> ";
                    return helpPage("", b);
                },
                [](int n) { return double(n); }, {1000, 2000, 4000, 8000}});
    return out;
}

// What the reckoning makes of a page (its style elements included, no
// linked sheets), in ms.
double reckonedMs(const QByteArray& page)
{
    HelpText::PageShape shape;
    HelpText::boundPage(QString::fromUtf8(page), HelpText::kMaxTableDepth, HelpText::kMaxPictures,
                        &shape);
    QVector<HelpText::SheetRules> sheets;
    for (const HelpText::PageShape::Sheet& style : shape.sheets)
        for (int i = 0; i < style.reads; ++i)
            sheets.append(HelpText::sheetRules(style.text));
    return HelpText::markupWork(shape, sheets) / 1e6;
}

void growthRows(double capS, const QString& only)
{
    QTemporaryDir dir;
    std::printf("%-40s %9s %14s %10s %10s %12s %12s %12s\n", "family", "n", "units", "built ms",
                "shown ms", "laid out ms", "ns / unit", "reckoned ms");
    int i = 0;
    for (const Family& f : families()) {
        if (!only.isEmpty() && !QString::fromUtf8(f.name).contains(only))
            continue;
        for (int n : f.sizes) {
            const QByteArray page = f.make(n);
            const QString file = writeFile(dir.filePath(QStringLiteral("g%1.htm").arg(i++)), page);
            const double reckoned = reckonedMs(page);
            const ChildRun r = runCapped({QStringLiteral("--import"), file}, capS);
            const QList<QByteArray> v = r.output.simplified().split(' ');
            const double units = f.count(n);
            if (r.finished && v.size() == 3)
                std::printf("%-40s %9d %14.4g %10s %10s %12s %12.3g %12.1f\n", f.name, n, units,
                            v[0].constData(), v[1].constData(), v[2].constData(),
                            v[2].toDouble() * 1e6 / units, reckoned);
            else
                std::printf("%-40s %9d %14.4g %36s %12s %12.1f\n", f.name, n, units,
                            qPrintable(capped(r, capS)), "", reckoned);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    auto option = [&](const char* name, const QString& otherwise) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : otherwise;
    };
    if (args.value(0) == QLatin1String("--open"))
        return openOne(args.value(1));
    const double capS = option("--cap", QStringLiteral("30")).toDouble();
    const QString only = option("--only", QString());
    if (args.value(0) == QLatin1String("--import"))
        return importOne(args.value(1));
    if (args.value(0) == QLatin1String("--reckon")) {
        QFile f(args.value(1));
        f.open(QIODevice::ReadOnly);
        const QByteArray page = f.readAll();
        HelpText::PageShape shape;
        HelpText::boundPage(QString::fromUtf8(page), HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
        std::printf("reckoned %.1f ms: elements %lld cells %lld deepest %d anchors %d work %.1f ms\n",
                    reckonedMs(page), (long long)shape.elements, (long long)shape.cells, shape.deepest,
                    shape.anchors, shape.work / 1e6);
        return 0;
    }
    if (args.value(0) == QLatin1String("--pages")) {
        stoppingRows(capS, only);
        return 0;
    }
    if (args.value(0) == QLatin1String("--growth")) {
        growthRows(capS, only);
        return 0;
    }
    const int largestK = argc > 1 ? std::max(64, atoi(argv[1])) : 2048;
    const struct {
        const char* name;
        std::function<QString(int)> make;
    } shapes[] = {
        {"ordinary page", ordinary},
        {"'<' never closed", [](int n) { return repeated(QStringLiteral("<"), n); }},
        {"'&' with no ';'", [](int n) { return repeated(QStringLiteral("&"), n); }},
        {"'<' before each CR", [](int n) { return repeated(QStringLiteral("<*\r"), n); }},
        {"tags with '*' and CRs", [](int n) { return repeated(QStringLiteral("<a*\r>b"), n); }},
    };
    std::printf("%-22s %8s %10s %10s %10s %8s %8s\n", "page", "K chars", "fold ms", "strip ms",
                "mark ms", "strip/f", "mark/f");
    for (const auto& shape : shapes) {
        for (int k = largestK / 8; k <= largestK; k *= 2) {
            const QString page = shape.make(k * 1024);
            const double fold = best([&] { (void)page.toCaseFolded(); });
            const double strip = best([&] { (void)HelpText::StripHTML(page); });
            const double mark = best([&] { (void)SearchMark::mark(page, QStringLiteral("power")); });
            std::printf("%-22s %8d %10.2f %10.2f %10.2f %8.1f %8.1f\n", shape.name, k, fold, strip,
                        mark, strip / fold, mark / fold);
        }
    }
    pageViewRows(largestK);
    return 0;
}
