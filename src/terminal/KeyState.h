// Which keys are held down right now, for the terminal's shortcut polling.
// The desktop offers no way to ask for a key's state at any moment, so an
// application-wide event filter follows every key press and release (and
// forgets everything when the program stops being the active one); the
// keyboard timer asks it by the terminal's key codes (terminal/core/Keycodes).
#pragma once

#include <QObject>
#include <QHash>
#include <QSet>

class KeyState : public QObject {
public:
    // The one layer, installed on the application at its first use.
    static KeyState& instance();

    bool controlDown() const { return m_control; }
    bool shiftDown() const { return m_shift; }
    // Whether the key with this terminal key code is held.
    bool keyDown(int code) const;
    // Forgets every key (the program lost the keyboard).
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyState();
    static quint64 keyId(int qtKey, bool keypad)
    {
        return quint64(uint(qtKey)) << 1 | (keypad ? 1 : 0);
    }
    QSet<quint64> m_down;
    QHash<quint32, quint64> m_byScanCode; // physical key -> what it pressed
    bool m_control = false;
    bool m_shift = false;
};
