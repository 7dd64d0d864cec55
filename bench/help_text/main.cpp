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
// until the page is shown (read, built, its first screen laid out) against
// one second, and the time until it is laid out to its end (which the view
// does in steps while the program goes on) against the ordinary page.
//
//   bench_help_text [largest size in K characters]   (default 2048)
#include "help/HelpPageView.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

} // namespace

namespace {

struct Opening {
    double shownMs;   // read, built, and the page shown: the wait before it answers
    double laidOutMs; // and laid out to its end (the view does that later, in steps)
};

// The best of three openings of a page in the view.
Opening openPage(HelpPageView& view, const QString& path)
{
    Opening best{1e300, 1e300};
    for (int i = 0; i < 3; ++i) {
        // The page shown before goes, as it would between two events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        if (!view.loadFile(path))
            return {-1, -1};
        const double shown = double(t.nsecsElapsed()) / 1e6;
        (void)view.document()->size();
        best.shownMs = std::min(best.shownMs, shown);
        best.laidOutMs = std::min(best.laidOutMs, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void pageViewRows(int largestK)
{
    QTemporaryDir dir;
    HelpPageView view(nullptr);
    view.setHelpFolder(dir.path());
    view.resize(460, 370); // the page view of the help window at its design size
    view.show();
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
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
    const int levels = HelpText::kMaxNesting - 2; // html and body are two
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
        {"spans nested to the bound", write("nested.htm", fill(body, nested, end))},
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
            const double mark = best([&] { (void)HelpText::highlight(page, QStringLiteral("power")); });
            std::printf("%-22s %8d %10.2f %10.2f %10.2f %8.1f %8.1f\n", shape.name, k, fold, strip,
                        mark, strip / fold, mark / fold);
        }
    }
    pageViewRows(largestK);
    return 0;
}
