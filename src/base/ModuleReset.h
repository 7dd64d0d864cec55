// One list of every module's way back to its start state. A module that
// keeps state between calls defines that state in its .cpp file (extern in
// its header, never inline) and registers its reset there, once
// (ModuleReset::Registration at namespace scope): a static library links
// that file whenever the state is used, and with it the registration.
// runAll() puts the whole program back as at a fresh start; tests run it
// before every case, so no test undoes another's module state by hand.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ModuleReset {

// Adds a reset under the module's name (a second add under the same name
// replaces the first).
void add(const QString& name, const std::function<void()>& reset);
// Runs every reset, in the order they were added.
void runAll();
// The names registered so far (tests check a module took part).
QStringList names();

// Registers at static initialisation: `static ModuleReset::Registration
// reg("Globals", [] { ... });` in the module's .cpp file.
struct Registration {
    Registration(const QString& name, const std::function<void()>& reset) { add(name, reset); }
};

} // namespace ModuleReset
