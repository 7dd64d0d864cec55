/*
 * Edits the areas through document cursors, which work even where typing is refused, and bounds
 * the scrollback by deleting from the top.
 */
#include "terminal/TextAreas.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>

namespace TextAreas {

QTextCharFormat Format(Terminal::Colour colour)
{
    QTextCharFormat f;
    f.setForeground(QColor::fromRgba(colour));
    return f;
}

QString SelectedText(const QPlainTextEdit* area)
{
    // Qt's selectedText puts U+2029 between blocks and U+2028 at soft line breaks, so both are
    // turned into "\n" here.
    QString text = area->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void ReplaceSelection(QPlainTextEdit* area, const QString& text)
{
    QTextCursor c = area->textCursor();
    if (!c.hasSelection() && text.isEmpty())
        return;
    c.insertText(text);
    // textCursor() gave a copy, so the area's own caret moves only once the cursor is set back.
    area->setTextCursor(c);
}

void ScrollToEnd(QPlainTextEdit* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void KeepsNoUndo(QPlainTextEdit* area)
{
    area->setUndoRedoEnabled(false);
}

void TrimScrollback(QPlainTextEdit* area)
{
    QTextDocument* doc = area->document();
    const int size = doc->characterCount();
    if (size <= kScrollbackChars)
        return;
    // Down to three quarters, whole lines where they fit, so that a trim
    // comes once in a while and not at every append.
    const int excess = size - kScrollbackChars * 3 / 4;
    // At 262,145 characters excess is 65,537. When that falls inside a line the cut moves on to
    // the start of the next line; in the last line, which has no next, it stays at excess.
    const QTextBlock last = doc->findBlock(excess);
    int cut = last.position();
    if (cut < excess)
        cut = last.next().isValid() ? last.next().position() : excess;
    QTextCursor front(doc);
    front.setPosition(0);
    // The character count includes the final block separator, so size - 1 is the last position a
    // cursor can take.
    front.setPosition(qMin(cut, size - 1), QTextCursor::KeepAnchor);
    front.removeSelectedText();
}

} // namespace TextAreas
