/*
 * Keeps one handler per field and event kind in two hashes and looks the field up when the filter
 * sees a key press or focus loss. Registering a field again replaces its earlier handler.
 */
#include "mainwindow/FieldEvents.h"

#include <QKeyEvent>
#include <QWidget>

void FieldEvents::onKey(QWidget* field, const std::function<bool(QKeyEvent*)>& key)
{
    m_keys.insert(field, key);
    field->installEventFilter(this);
}

void FieldEvents::onFocusOut(QWidget* field, const std::function<void()>& lost)
{
    m_focusOut.insert(field, lost);
    field->installEventFilter(this);
}

QString FieldEvents::keyText(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return: return QStringLiteral("\r");
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Tab: return QStringLiteral("\t");
    default: return e->text();
    }
}

QString FieldEvents::commandKey(const QKeyEvent* e)
{
    // Shift makes no difference: the V key gives "v" either way.
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QString(QChar('a' + (e->key() - Qt::Key_A)));
    return e->text().isEmpty() ? QString() : keyText(e);
}

bool FieldEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto key = m_keys.constFind(watched);
        // The handler's answer becomes the filter's, so true keeps the key from the field.
        if (key != m_keys.constEnd())
            return (*key)(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::FocusOut) {
        const auto lost = m_focusOut.constFind(watched);
        if (lost != m_focusOut.constEnd())
            (*lost)();
    }
    // Focus losses are passed on even after their handler ran, so the field still does its own
    // handling.
    return false;
}
