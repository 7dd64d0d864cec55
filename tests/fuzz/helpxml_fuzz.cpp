// libFuzzer target: the help's contents and index readers, the locating
// query and the page-text and highlighting passes on arbitrary bytes. A bad
// file gives a message and nothing listed; nothing may crash.
#include "help/core/HelpContents.h"
#include "help/core/HelpIndex.h"
#include "help/core/HelpText.h"
#include "help/core/SearchMark.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QString message;
    HelpContents::Document toc;
    if (toc.loadText(bytes, &message)) {
        for (const HelpContents::Entry& e : toc.topLevel())
            if (e.kind == HelpContents::Entry::Chapter)
                toc.children(e.node, e.path);
        for (const HelpContents::PageAttributes& p : toc.pages())
            toc.namePath(p.source);
    } else if (message.isEmpty() || !toc.topLevel().isEmpty()) {
        std::abort(); // a refused file says why and lists nothing
    }
    QVector<HelpIndex::Topic> topics;
    if (!HelpIndex::parse(bytes, &topics, &message) && !topics.isEmpty())
        std::abort();
    const QString text = QString::fromUtf8(bytes);
    HelpText::StripHTML(text);
    SearchMark::mark(text, text.left(8));
    return 0;
}
