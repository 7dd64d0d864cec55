// The single-line text field of the CW memory and macro editors. Key presses
// go to the window's key handler first (true consumes the key), mouse presses
// and context clicks to its mouse handler; the Control chords the editors
// share (select all, copy, cut, paste) and their context menu live here.
// What the user enters (typed, pasted, dropped or composed) keeps within the
// field's length limit and character rule, while text the program sets (read
// from the radio or the preferences) is shown whole: a limit set with
// setMaxLength would cut it.
#pragma once

#include <QLineEdit>
#include <functional>

class EditorField : public QLineEdit {
    Q_OBJECT
public:
    EditorField(int index, QWidget* parent);

    // The member's index in its window's control set.
    int index() const { return m_index; }

    // The window's handlers: the key's text (Control chords give their
    // letter) and the modifiers; the press position and whether it is a
    // context click. true: dealt with, the field does nothing more.
    std::function<bool(EditorField*, const QString& key, Qt::KeyboardModifiers)> keyDown;
    std::function<bool(EditorField*, int x, int y, bool contextClick)> mouseDown;

    // Most characters the user can bring the text to (-1: no limit); a text
    // set longer by the program can still be shortened.
    void setLimit(int maxChars);
    int limit() const { return m_limit; }
    // Which characters the user may enter (default: any).
    void setAccepts(const std::function<bool(QChar)>& accepts);
    // What pasted text becomes before it is inserted (default: unchanged).
    void setPasteFilter(const std::function<QString(const QString&)>& filter);

    // The clipboard's text through the paste filter, in place of the
    // selection, as much of it as the limit leaves room for.
    void pasteClipboard();
    // Control+A, C, X and V; every other Control chord does nothing. Always
    // true: no Control chord reaches the field.
    bool commandKey(const QString& key);
    // The menu "Cut", "Copy", "Paste", "Delete", "-", "Select All" at the
    // pointer, acting on this field; "Select All" is offered on an empty
    // field only when selectAllWhenEmpty.
    void popUpMenu(bool selectAllWhenEmpty);

    // Whether the user may bring the text to this (the validator's test).
    bool acceptsEdit(const QString& text) const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void copySelection();
    int refusedCount(const QString& s) const;
    int m_index;
    int m_limit = -1;
    // The text before the edit being validated: its length and how many of
    // its characters the rule refuses.
    int m_lastLength = 0;
    int m_lastRefused = 0;
    std::function<bool(QChar)> m_accepts;
    std::function<QString(const QString&)> m_pasteFilter;
};
