// The page-text pass of the search (tags and references stripped) and the
// search-term highlighting, on pages up to the page size cap: an ordinary
// page and pages made of what makes a careless scanner look far ahead at
// every character (a '<' that never closes, an '&' with no ';', a '<'
// before every CR). Each time is set against case-folding the same text
// (one pass over it, which the search does anyway), and each size is
// doubled, so a pass that is not linear shows as a growing ratio.
//
//   bench_help_text [largest size in K characters]   (default 2048)
#include "help/core/HelpText.h"

#include <QElapsedTimer>
#include <QString>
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

int main(int argc, char** argv)
{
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
    return 0;
}
