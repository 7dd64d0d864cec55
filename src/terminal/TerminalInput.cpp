// The input area's edits and the boundary between its sent and unsent text.
// Edits made here (typing, pasting, cutting, dropping, appending memories,
// an input method's composed text, the middle button's paste) go to the
// terminal's model exactly as made; edits the area makes on its own (the
// Delete key) come through the document's change report. Text is never put
// in among the sent text: it goes in at the boundary instead, so nothing
// typed is lost and nothing is sent twice.
#include "terminal/TerminalPage.h"

#include "terminal/TextAreas.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

using namespace Terminal;

void TerminalPage::replaceInput(qint64 from, qint64 to, const QString& text)
{
    const QString breaks = OneBreakEach(text);
    QTextCursor c(InputText->document());
    c.setPosition(int(from));
    c.setPosition(int(to), QTextCursor::KeepAnchor);
    m_ownEdit = true;
    if (breaks.isEmpty())
        c.removeSelectedText();
    else
        c.insertText(breaks, TextAreas::Format(m_charFormatNormal)); // each CR one line break
    m_ownEdit = false;
    EditInputExactly(from, to - from, breaks);
}

void TerminalPage::typeIntoInput(const QString& text)
{
    const QTextCursor selection = InputText->textCursor();
    const qint64 from = selection.selectionStart();
    const qint64 to = selection.selectionEnd();
    const qint64 at = InsertionPoint(from, to - from);
    if (to > from)
        replaceInput(from, to, QString());
    replaceInput(at, at, text);
    QTextCursor caret = InputText->textCursor();
    caret.setPosition(int(at + OneBreakEach(text).size()));
    InputText->setTextCursor(caret);
}

void TerminalPage::deleteUnsent()
{
    replaceInput(m_cpInputUnsent, m_inputText.size(), QString());
}

void TerminalPage::inputChanged(int pos, int removed, int added)
{
    if (m_ownEdit)
        return;
    QTextDocument* doc = InputText->document();
    const int last = doc->characterCount() - 1; // the text without the final block end
    QTextCursor now(doc);
    now.setPosition(qBound(0, pos, last));
    now.setPosition(qBound(0, pos + added, last), QTextCursor::KeepAnchor);
    EditInput(pos, removed, OneBreakEach(now.selectedText()));
    // A report the model could not follow must not leave it astray.
    if (m_inputText.size() != last)
        ResetInput(InputText->toPlainText());
}

bool TerminalPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == InputText->viewport() && event->type() == QEvent::Drop)
        return dropOnInput(event);
    if (watched == InputText->viewport() && event->type() == QEvent::MouseButtonRelease)
        return middleButtonPaste(static_cast<QMouseEvent*>(event));
    if (watched == InputText && event->type() == QEvent::InputMethod)
        return composedText(static_cast<QInputMethodEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool TerminalPage::composedText(QInputMethodEvent* event)
{
    // While the input method composes, the area shows the text without
    // putting it in; text that replaces some of the area's own is left to
    // the area (the model follows its change report).
    if (event->commitString().isEmpty() || event->replacementLength() != 0)
        return false;
    const QString text = event->commitString();
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QCoreApplication::sendEvent(InputText, &rest);
    // The composed text is typed like a key.
    typeIntoInput(text);
    TextAreas::ScrollToEnd(InputText);
    WakeupTransmit();
    return true;
}

bool TerminalPage::middleButtonPaste(QMouseEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() != Qt::MiddleButton || !clipboard->supportsSelection()
        || InputText->isReadOnly())
        return false;
    // Pasted where it was clicked, or at the boundary when that lies among
    // the sent text; like any paste it waits for the sender's next turn.
    const QString text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty())
        DropIntoInput(text, InputText->cursorForPosition(event->position().toPoint()).position(),
                      false);
    return true;
}

bool TerminalPage::dropOnInput(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasText() || !InputText->isEnabled()) {
        drop->ignore();
        return true;
    }
    const bool fromHere = drop->source() == InputText || drop->source() == InputText->viewport();
    DropIntoInput(data->text(),
                  InputText->cursorForPosition(drop->position().toPoint()).position(),
                  fromHere && drop->dropAction() == Qt::MoveAction);
    drop->acceptProposedAction();
    return true;
}

void TerminalPage::DropIntoInput(const QString& text, qint64 at, bool moveSelection)
{
    const QTextCursor selection = InputText->textCursor();
    if (moveSelection && selection.hasSelection()) {
        const qint64 from = selection.selectionStart();
        const qint64 to = selection.selectionEnd();
        if (at >= from && at <= to)
            return; // dropped onto itself
        replaceInput(from, to, QString());
        if (at > to)
            at -= to - from;
    }
    at = InsertionPoint(at, 0);
    replaceInput(at, at, text);
    QTextCursor caret = InputText->textCursor();
    caret.setPosition(int(at + OneBreakEach(text).size()));
    InputText->setTextCursor(caret);
    InputText->setFocus();
}
