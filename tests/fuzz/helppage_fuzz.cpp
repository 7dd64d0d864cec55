// libFuzzer target: a help page's HTML as the page view is given it (the
// search's highlighting, then the bounds on tables and pictures, and the
// reckoning of what reading it costs, its style sheets with it) and its
// links as the view and the lists classify them. Nothing may crash, and a
// bounded page is within its bounds: bounding it again changes nothing. A
// style sheet cut once is cut again to itself, and the reckoning finds in
// it the rules the cutter wrote.
#include "help/core/HelpLinks.h"
#include "help/core/HelpText.h"
#include "help/core/SearchMark.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& page : {html, SearchMark::mark(html, html.right(4))}) {
        const QString bounded = HelpText::boundPage(page, 3, 4);
        if (HelpText::boundPage(bounded, 3, 4) != bounded)
            std::abort();
        HelpText::runMends(HelpText::StripHTML(bounded), 16, 64);
    }
    HelpText::StyleBudget budget, again;
    const QString cut = HelpText::cutStyleSheet(html, &budget);
    if (HelpText::cutStyleSheet(cut, &again) != cut || HelpText::sheetRules(cut).selectors.size() != budget.rules)
        std::abort();
    HelpText::PageShape shape;
    HelpText::boundPage(html, 3, 4, &shape);
    QVector<HelpText::SheetRules> sheets{HelpText::sheetRules(html)};
    for (const HelpText::PageShape::Sheet& style : shape.sheets)
        sheets.append(HelpText::sheetRules(style.text));
    HelpText::markupWork(shape, sheets);
    HelpLinks::classifyEntry(html);
    HelpLinks::classifyUrl(html);
    HelpLinks::scriptText(html);
    HelpLinks::statusText(html);
    HelpLinks::isWebAddress(html);
    return 0;
}
