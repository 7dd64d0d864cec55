// What a link of the help leads to: the "source" of a contents, index or
// search entry, and a URL that the page view is about to load. Pure text
// rules, shared by the viewer's lists and its page view.
#pragma once

#include <QString>

namespace HelpLinks {

// A list entry's source, tested in this order.
enum class EntryKind {
    Anchor,   // "#name": a place in the page on show; opens nothing
    Address,  // "://" anywhere or "mailto:" first, and no blank
    Script,   // "DQScript:" anywhere
    PagePath, // a path below the help folder
};
EntryKind classifyEntry(const QString& source);

// A URL the page view is asked to load.
enum class UrlKind {
    Outside, // "http://", "https://" or "ftp://" anywhere, or "mailto:" first
    Script,  // "DQScript:" anywhere (not an outside link)
    Other,   // help pages, anchors, any other scheme
};
UrlKind classifyUrl(const QString& url);

// The text a script link hands to the engine's script hook: what follows
// the first "DQScript:" up to a second one, with %20, %26 and apostrophes
// turned into a blank, "&" and a double quote.
QString scriptText(const QString& link);

// The status line under the page view for the view's status text.
QString statusText(const QString& status);

// True for an address the desktop may open: an absolute URL whose scheme is
// http, https, ftp or mailto. Anything else (a local file, a scheme that
// runs a program) is never handed to the desktop.
bool isWebAddress(const QString& address);

} // namespace HelpLinks
