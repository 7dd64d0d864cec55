// A Prompter for tests: records every message, question, picker and modal
// window, and answers from a script instead of waiting for a user.
#pragma once

#include "app/Prompter.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() { Prompter::install(this); }
    ~ScriptedPrompter() override { Prompter::install(nullptr); }

    QStringList messages;        // every message() text, in order
    QStringList questions;       // every choose() text
    // The window each message() and choose() was shown over, in order: its
    // object name, else its class name ("" for none).
    QStringList shownOver;
    QStringList dialogs;         // objectName (or class name) of every exec()'d dialog
    std::deque<int> choices;     // answers for choose(); default: defaultIndex
    std::deque<QString> paths;   // answers for openFile/saveFile/folder; default: ""
    QStringList suggested;       // the names saveFile() suggested
    std::function<void()> onPicker; // runs while a file picker is "open"
    // Handles an exec()'d dialog (press its buttons, read its labels) and
    // returns its result; default: reject.
    std::function<int(QDialog*)> onDialog;

    QList<QWidget*> parents;     // the window each message() was shown over, in order
    // Runs while a message is "up" (read what the windows show meanwhile).
    std::function<void(const QString&)> onMessage;
    void message(const QString& text, QWidget* parent) override
    {
        messages << text;
        parents << parent;
        shownOver << nameOf(parent);
        if (onMessage)
            onMessage(text);
    }
    int choose(const QString& text, const QStringList&, int defaultIndex, int,
               QWidget* parent) override
    {
        questions << text;
        shownOver << nameOf(parent);
        if (choices.empty())
            return defaultIndex;
        const int c = choices.front();
        choices.pop_front();
        return c;
    }
    QString openFile(const QString&, const QString&, const QString&, QWidget*) override
    {
        return nextPath();
    }
    QString saveFile(const QString&, const QString&, const QString& name, const QString&,
                     QWidget*) override
    {
        suggested << name;
        return nextPath();
    }
    QString folder(const QString&, const QString&, const QString&, QWidget*) override
    {
        return nextPath();
    }
    int exec(QDialog* d) override
    {
        dialogs << (d->objectName().isEmpty() ? QString(d->metaObject()->className())
                                              : d->objectName());
        return onDialog ? onDialog(d) : QDialog::Rejected;
    }

private:
    static QString nameOf(QWidget* w)
    {
        if (!w)
            return QString();
        return w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    }
    QString nextPath()
    {
        if (onPicker)
            onPicker();
        if (paths.empty())
            return QString();
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};
