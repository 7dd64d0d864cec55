#include "terminal/TextAreas.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QScrollBar>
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
    area->setTextCursor(c);
}

void ScrollToEnd(QPlainTextEdit* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace TextAreas
