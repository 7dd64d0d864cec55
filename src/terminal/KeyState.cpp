#include "terminal/KeyState.h"

#include "terminal/core/Keycodes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

KeyState& KeyState::instance()
{
    static KeyState* state = [] {
        auto* s = new KeyState;
        s->setParent(qApp);
        qApp->installEventFilter(s);
        return s;
    }();
    return *state;
}

KeyState::KeyState() = default;

bool KeyState::keyDown(int code) const
{
    const int key = Keycodes::QtKey(code);
    return key != 0 && m_down.contains(keyId(key, Keycodes::IsKeypad(code)));
}

void KeyState::clear()
{
    m_down.clear();
    m_byScanCode.clear();
    m_control = m_shift = false;
}

bool KeyState::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Qt offers a key to the parents of the focus widget too; every
        // delivery says the same, so taking each again is harmless.
        auto* k = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        if (!press && k->isAutoRepeat())
            break; // still held
        switch (k->key()) {
        case Qt::Key_Control: m_control = press; break;
        case Qt::Key_Shift: m_shift = press; break;
        default:
            // The modifiers a key carries are the state at that moment.
            m_control = k->modifiers().testFlag(Qt::ControlModifier);
            m_shift = k->modifiers().testFlag(Qt::ShiftModifier);
            const quint64 id = keyId(k->key(), k->modifiers().testFlag(Qt::KeypadModifier));
            const quint32 scan = k->nativeScanCode();
            if (press) {
                m_down.insert(id);
                if (scan)
                    m_byScanCode.insert(scan, id);
            } else {
                m_down.remove(id);
                // Released with Shift let go first, "!" comes back as "1":
                // the physical key is the same.
                if (scan)
                    m_down.remove(m_byScanCode.take(scan));
            }
            break;
        }
        break;
    }
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
