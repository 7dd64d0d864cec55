// The help's shared state: the one help engine, the help window's place and
// size kept while the program runs, the host hooks and the two error boxes
// that every part of the help reports through, and the seam through which
// web and mail addresses reach the desktop.
#pragma once

#include <QString>
#include <functional>

class DocurioEngine;
class QWidget;

namespace DocurioGlobals {

// The program's one help engine; empty until the application's opening
// stores it.
inline DocurioEngine* Docurio = nullptr;

// Place and size of the next help window (pixels).
inline qint64 DQWinLeft = 0;
inline qint64 DQWinTop = 0;
inline qint64 DQWinWidth = 0;
inline qint64 DQWinHeight = 0;

// Hands a script link's text to the help engine's script hook, when there
// is an engine (the help window knows the engine by this alone).
void RunScript(const QString& script);

// Host hooks; this program does nothing in them.
void DQClosed();
void DQPrint();
bool DQViewerStatus(bool available);

// Beep, then a modal box "The Help System encounted a problem." with the
// explanation.
void DQError(const QString& explanation);
// The same for a failure of the page view: "HTMLViewer.Error (code): message",
// over the help window that had it.
void DQViewerError(qint64 code, const QString& message, QWidget* window = nullptr);

// Hands a web or mail address (http, https, ftp, mailto only) to the
// desktop as one argument; anything else is dropped. Returns whether it was
// handed on.
bool OpenAddress(const QString& address);
// Where OpenAddress hands an address; tests install a recorder. The default
// asks the desktop's URL opener.
inline std::function<void(const QString&)> DesktopOpener;

} // namespace DocurioGlobals
