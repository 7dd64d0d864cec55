/*
 * Opens the two editor windows from the main window's buttons. Each handler fetches the one editor
 * there is, places it beside the main window only when it has just been made, and then brings it
 * up.
 */
#include "editors/EditorLaunchers.h"

#include "app/BusyNotice.h"
#include "app/WindowKit.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "link/LinkOpening.h"

#include <QTabWidget>

EditorLaunchers::EditorLaunchers(const EditorLaunchersControls& controls)
    : EditorLaunchersControls(controls)
{
}

void EditorLaunchers::EditCWMemoriesButton_Action()
{
    // A new editor reads the memories as it opens.
    if (!CWMemoryEdit::existing()
        && (BusyNotice::refused(window) || !LinkOpening::ensureKnown(window)))
        return;
    // The refusals above return before this line, so an opening that is turned down does not leave
    // the tabs disabled.
    TabPanel1->setEnabled(false);
    const bool isNew = !CWMemoryEdit::existing();
    CWMemoryEdit* editor = CWMemoryEdit::instance(window, DisplayStatus);
    if (isNew)
        WindowKit::PlaceBesideMain(editor, window);
    WindowKit::Bring(editor);
    TabPanel1->setEnabled(true);
}

void EditorLaunchers::EditMacrosButton_Action()
{
    MacroHandOff handOff;
    handOff.buttonText = mCommandMacroButtonText;
    handOff.commandText = mCommandMacroCommandText;
    handOff.buttons = CommandMacroButton;
    handOff.editingMacros = mEditingMacros;
    // Has to be asked before instance(): afterwards an editor exists either way.
    const bool isNew = !CommandMacroWin1::existing();
    CommandMacroWin1* editor = CommandMacroWin1::instance(window, handOff);
    if (isNew)
        WindowKit::PlaceBesideMain(editor, window);
    WindowKit::Bring(editor);
}
