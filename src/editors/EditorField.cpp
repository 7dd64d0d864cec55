#include "editors/EditorField.h"

#include "app/TextAreaMenu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QValidator>

#include <climits>

namespace {

// Applies the field's rule to every edit the user makes; text the program
// sets is not validated by the line edit.
class EditRule : public QValidator {
public:
    explicit EditRule(EditorField* field) : QValidator(field), m_field(field) {}
    State validate(QString& input, int&) const override
    {
        return m_field->acceptsEdit(input) ? Acceptable : Invalid;
    }

private:
    EditorField* m_field;
};

// The key of a Control chord is its letter (the platform types a control
// character); other keys give the text they type.
QString keyText(const QKeyEvent* e)
{
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QString(QChar(e->key()));
    return e->text();
}

} // namespace

EditorField::EditorField(int index, QWidget* parent) : QLineEdit(parent), m_index(index)
{
    setValidator(new EditRule(this));
    // A drop would bring text past the key filter and the paste's cleansing;
    // the validator would refuse most of them whole anyway.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_lastLength = int(t.size());
        m_lastRefused = refusedCount(t);
    });
}

int EditorField::refusedCount(const QString& s) const
{
    int n = 0;
    if (m_accepts) {
        for (QChar c : s)
            n += m_accepts(c) ? 0 : 1;
    }
    return n;
}

void EditorField::setLimit(int maxChars) { m_limit = maxChars; }

void EditorField::setAccepts(const std::function<bool(QChar)>& accepts)
{
    m_accepts = accepts;
    m_lastRefused = refusedCount(text());
}

void EditorField::setPasteFilter(const std::function<QString(const QString&)>& filter)
{
    m_pasteFilter = filter;
}

bool EditorField::acceptsEdit(const QString& input) const
{
    if (m_limit >= 0 && input.size() > m_limit && input.size() > m_lastLength)
        return false;
    // Characters the program put there may stay; the user adds none.
    return refusedCount(input) <= m_lastRefused;
}

void EditorField::pasteClipboard()
{
    QString clip = QGuiApplication::clipboard()->text();
    if (m_pasteFilter)
        clip = m_pasteFilter(clip);
    int room = INT_MAX;
    if (m_limit >= 0)
        room = qMax(0, m_limit - int(text().size() - selectedText().size()));
    insert(clip.left(room));
}

void EditorField::copySelection()
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

bool EditorField::commandKey(const QString& key)
{
    const QString k = key.toUpper();
    if (k == QLatin1String("A")) {
        selectAll();
    } else if (k == QLatin1String("C")) {
        copySelection();
    } else if (k == QLatin1String("X")) {
        if (hasSelectedText()) {
            copySelection();
            del();
        }
    } else if (k == QLatin1String("V")) {
        pasteClipboard();
    }
    return true;
}

void EditorField::popUpMenu(bool selectAllWhenEmpty)
{
    setFocus(Qt::MouseFocusReason);
    TextAreaMenu::Offer offer;
    offer.selection = hasSelectedText();
    offer.paste = !QGuiApplication::clipboard()->text().isEmpty();
    offer.selectAll = selectAllWhenEmpty || !text().isEmpty();
    QPointer<EditorField> self(this);
    const TextAreaMenu::Command chosen =
        TextAreaMenu::Choose(objectName() + QStringLiteral("Menu"), QCursor::pos(), offer, this);
    if (!self)
        return;
    switch (chosen) {
    case TextAreaMenu::Command::Cut:
        copySelection();
        del();
        break;
    case TextAreaMenu::Command::Copy:
        copySelection();
        break;
    case TextAreaMenu::Command::Paste:
        pasteClipboard();
        break;
    case TextAreaMenu::Command::Delete:
        del();
        break;
    case TextAreaMenu::Command::SelectAll:
        selectAll();
        break;
    case TextAreaMenu::Command::None:
        break;
    }
}

bool EditorField::event(QEvent* e)
{
    // Control chords are the field's own (the window's and the program's
    // shortcuts must not take them first).
    if (e->type() == QEvent::ShortcutOverride
        && (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ControlModifier)) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void EditorField::keyPressEvent(QKeyEvent* e)
{
    if (keyDown && keyDown(this, keyText(e), e->modifiers())) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void EditorField::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (mouseDown && mouseDown(this, p.x(), p.y(), false)) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void EditorField::contextMenuEvent(QContextMenuEvent* e)
{
    if (mouseDown && mouseDown(this, e->pos().x(), e->pos().y(), true)) {
        e->accept();
        return;
    }
    QLineEdit::contextMenuEvent(e);
}
