// Hands the key presses and focus losses of the window's text fields to the
// window's handlers: one filter per page, told which handler each field has.
#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

class FieldEvents : public QObject {
    Q_OBJECT
public:
    explicit FieldEvents(QObject* parent) : QObject(parent) {}

    // key(e) decides a key press in field; true consumes it.
    void onKey(QWidget* field, const std::function<bool(QKeyEvent*)>& key);
    void onFocusOut(QWidget* field, const std::function<void()>& lost);

    // The key text a field's key handler is given: Return, Enter and Tab by
    // their character codes, everything else as the platform typed it.
    static QString keyText(const QKeyEvent* e);
    // The key of a command chord: with Control held the platform types a
    // control character (Control+V gives 0x16), so letters are taken from
    // the key itself.
    static QString commandKey(const QKeyEvent* e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, std::function<bool(QKeyEvent*)>> m_keys;
    QHash<QObject*, std::function<void()>> m_focusOut;
};
