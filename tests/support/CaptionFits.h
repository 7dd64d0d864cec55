// Whether a control's caption is drawn whole inside its box, in the fonts at
// hand: the windows are laid out in pixels, so a caption in a larger font
// than the boxes were drawn for is cut off or runs under its neighbour.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace CaptionFits {

inline ::testing::AssertionResult fits(QWidget* c)
{
    const QFontMetrics fm(c->font());
    int need = 0;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(c)) {
        text = l->text();
        if (l->wordWrap() && !text.trimmed().isEmpty()) {
            // A wrapped text must fit the box's height at its width (a
            // trailing line break shows nothing).
            const int tall = fm.boundingRect(QRect(0, 0, l->width(), 10000),
                                             int(Qt::TextWordWrap), text.trimmed())
                                 .height();
            if (tall > l->height())
                return ::testing::AssertionFailure()
                       << c->objectName().toStdString() << " \"" << text.toStdString()
                       << "\" wraps to " << tall << " px, box " << l->height();
            return ::testing::AssertionSuccess();
        }
        need = fm.horizontalAdvance(text) + 2 * l->margin() + 2 * l->frameWidth();
    } else if (auto* b = qobject_cast<QPushButton*>(c)) {
        text = b->text();
        const int margin = c->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, c);
        const int frame = c->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, c);
        need = fm.horizontalAdvance(text) + margin + 2 * frame;
    } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
        text = static_cast<QAbstractButton*>(c)->text();
        need = c->sizeHint().width();
    } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        text = g->title();
        need = fm.horizontalAdvance(text) + 20;
    } else {
        return ::testing::AssertionSuccess();
    }
    if (text.trimmed().isEmpty())
        return ::testing::AssertionSuccess();
    if (c->font().pixelSize() > 0 && c->font().pixelSize() < 10)
        return ::testing::AssertionFailure() << c->objectName().toStdString()
                                             << " shrunk to an unreadable "
                                             << c->font().pixelSize() << " px";
    if (need > c->width())
        return ::testing::AssertionFailure() << c->objectName().toStdString() << " \""
                                             << text.toStdString() << "\" needs " << need
                                             << " px, has " << c->width();
    if (fm.height() > c->height())
        return ::testing::AssertionFailure() << c->objectName().toStdString() << " text is "
                                             << fm.height() << " px tall, box " << c->height();
    return ::testing::AssertionSuccess();
}

// Every caption of the window's controls that are shown (on the page in
// front, for a window with pages) fits its box.
inline void expectAllFit(QWidget* window)
{
    for (QWidget* c : window->findChildren<QWidget*>())
        if (c->isVisibleTo(window))
            EXPECT_TRUE(fits(c)) << "in " << window->objectName().toStdString();
}

// Every line of a text area is drawn whole between its left and right
// edges: nothing of it lies beyond the right edge, to be scrolled to.
inline ::testing::AssertionResult linesFit(QPlainTextEdit* area)
{
    area->ensurePolished();
    QTextDocument* doc = area->document();
    const qreal room = area->viewport()->width() - 2 * doc->documentMargin();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        doc->documentLayout()->blockBoundingRect(b); // lays the block out
        const QTextLayout* layout = b.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            if (layout->lineAt(i).naturalTextWidth() > room + 0.5)
                return ::testing::AssertionFailure()
                       << area->objectName().toStdString() << " \"" << b.text().toStdString()
                       << "\" runs " << layout->lineAt(i).naturalTextWidth() << " px, room "
                       << room;
    }
    if (area->horizontalScrollBar()->maximum() > 0)
        return ::testing::AssertionFailure()
               << area->objectName().toStdString() << " scrolls sideways";
    return ::testing::AssertionSuccess();
}

} // namespace CaptionFits
