// The help search over a generated help folder of many pages: the first
// search (every page read and stripped) and repeated searches (page texts
// kept), each against the bare reading of the same page files measured in
// the same run.
//
//   bench_help_search [pages]      (default 1000)
#include "help/core/HelpContents.h"
#include "help/core/HelpSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The words of the generated pages. The search terms quenchable and zzzz must stay out of this
// list, or the first would no longer be rare and the second would start to match.
const char* const kWords[] = {
    "radio", "firmware", "antenna", "band", "filter", "power", "supply", "memory", "serial",
    "port", "setting", "display", "receiver", "transmitter", "gain", "volume", "menu", "key",
    "signal", "noise", "level", "frequency", "mode", "tuning", "knob", "battery", "cable",
    "connector", "revision", "image", "boot", "loader", "backup", "restore", "configuration",
    "the", "and", "of", "to", "with", "when", "your", "is", "a", "in", "for", "that", "on"};

// A page like the shipped ones, about 9 KB: a head, headings, paragraphs
// with bold words, links, lists and character references.
QByteArray makePage(int n, QRandomGenerator& rng)
{
    // Joins count random words with single spaces; about one in twelve is set in bold, so tags
    // break up the text.
    auto words = [&](int count) {
        QByteArray s;
        for (int i = 0; i < count; ++i) {
            if (i)
                s += ' ';
            const char* w = kWords[rng.bounded(int(std::size(kWords)))];
            s += (rng.bounded(12) == 0) ? QByteArray("<b>") + w + "</b>" : QByteArray(w);
        }
        return s;
    };
    QByteArray html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Page "
                      + QByteArray::number(n) + "</title>\n</head>\n<body>\n<h1>Page "
                      + QByteArray::number(n) + "</h1>\n";
    for (int section = 0; section < 6; ++section) {
        html += "<h2>" + words(4) + "</h2>\n";
        for (int p = 0; p < 3; ++p)
            html += "<p>" + words(40) + " 12&nbsp;V &amp; caf&eacute; <a href=\"page"
                    + QByteArray::number(rng.bounded(1000)) + ".htm\">" + words(3) + "</a>.</p>\n";
        html += "<ul>\n<li>" + words(8) + "</li>\n<li>" + words(8) + "</li>\n</ul>\n";
    }
    // With 1000 pages this puts the word on ten of them, 7, 107 and so on to 907; with seven pages
    // or fewer it is on none.
    if (n % 100 == 7)
        html += "<p>The rare word quenchable appears on a few pages.</p>\n";
    return html + "</body>\n</html>\n";
}

double ms(qint64 ns) { return double(ns) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which the limit turns into one page. The code below
    // needs at least one: it closes a chapter after the loop and divides by the page count.
    const int pageCount = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The fixed seed repeats the same random sequence on every run, so times from different runs
    // can be compared.
    QRandomGenerator rng(42);
    QByteArray toc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook>\n";
    qint64 bytes = 0;
    for (int n = 0; n < pageCount; ++n) {
        // A new chapter opens at every 25th page and first closes the one before, except at page
        // 0, where none is open. The last chapter is closed after the loop.
        if (n % 25 == 0)
            toc += (n ? "</chapter>\n" : "") + QByteArray("<chapter name=\"Chapter ")
                   + QByteArray::number(n / 25) + "\">\n";
        const QByteArray page = makePage(n, rng);
        bytes += page.size();
        QFile f(folder + QStringLiteral("/page%1.htm").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(page);
        toc += "  <page name=\"Page " + QByteArray::number(n) + "\" source=\"page"
               + QByteArray::number(n) + ".htm\" key=\"k" + QByteArray::number(n)
               + "\" desc=\"About page " + QByteArray::number(n) + "\"/>\n";
    }
    toc += "</chapter>\n</helpbook>\n";
    QFile t(folder + "/dqtoc.xml");
    t.open(QIODevice::WriteOnly);
    t.write(toc);
    // Closed by hand because t lives to the end of main and the contents are loaded from this
    // folder next; each page file is closed when its f goes out of scope.
    t.close();

    HelpContents::Document contents;
    QString message;
    if (!contents.load(folder, &message)) {
        std::fprintf(stderr, "bench_help_search: %s\n", qPrintable(message));
        return 1;
    }

    // The bound: reading every page file once, nothing else.
    QElapsedTimer timer;
    timer.start();
    qint64 read = 0;
    for (int n = 0; n < pageCount; ++n) {
        QFile f(folder + QStringLiteral("/page%1.htm").arg(n));
        f.open(QIODevice::ReadOnly);
        read += f.readAll().size();
    }
    const qint64 bound = timer.nsecsElapsed();

    // One cache serves the first search and the repeated ones. It must start empty, or the first
    // time would not include reading the pages.
    HelpTextCache cache;
    timer.restart();
    const auto first = HelpSearch::search(contents, cache, folder, "quenchable", true);
    const qint64 firstNs = timer.nsecsElapsed();

    std::vector<qint64> repeated;
    // A rare word, two words, a term with a plus sign, the UTF-8 bytes of a word the pages spell
    // with a character reference, and a word found nowhere.
    const char* const terms[] = {"quenchable", "transmitter gain", "x+y", "caf\xC3\xA9", "zzzz"};
    int hits = 0;
    for (int round = 0; round < 5; ++round)
        for (const char* term : terms) {
            timer.restart();
            // The sum runs over all 25 searches, so a page that matches one term is counted five
            // times.
            hits += HelpSearch::search(contents, cache, folder, QString::fromUtf8(term), true).size();
            repeated.push_back(timer.nsecsElapsed());
        }
    std::sort(repeated.begin(), repeated.end());
    // Five rounds of five terms give 25 times, so this is index 12, the middle one; the sort also
    // puts the slowest last for the report.
    const qint64 median = repeated[repeated.size() / 2];

    std::printf("help folder: %d pages, %.1f KB a page on average (%lld bytes read)\n", pageCount,
                double(bytes) / pageCount / 1024.0, static_cast<long long>(read));
    std::printf("reading every page file (bound): %8.2f ms\n", ms(bound));
    std::printf("first search:                    %8.2f ms  (%.2f x bound, %d hits, %d pages read)\n",
                ms(firstNs), double(firstNs) / double(bound), int(first.size()), cache.reads());
    std::printf("repeated search, median of %zu:   %8.2f ms  (%.2f x bound, slowest %.2f ms)\n",
                repeated.size(), ms(median), double(median) / double(bound), ms(repeated.back()));
    std::printf("pages read in all: %d (%d hits)\n", cache.reads(), hits);
    return 0;
}
