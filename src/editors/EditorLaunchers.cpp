#include "editors/EditorLaunchers.h"

#include "app/BusyNotice.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"

#include <QTabWidget>

EditorLaunchers::EditorLaunchers(const EditorLaunchersControls& controls)
    : EditorLaunchersControls(controls)
{
}

void EditorLaunchers::EditCWMemoriesButton_Action()
{
    // A new editor reads the memories as it opens.
    if (!CWMemoryEdit::existing() && BusyNotice::refused(window))
        return;
    TabPanel1->setEnabled(false);
    CWMemoryEdit* editor = CWMemoryEdit::instance(window, DisplayStatus);
    editor->show();
    editor->raise();
    editor->activateWindow();
    TabPanel1->setEnabled(true);
}

void EditorLaunchers::EditMacrosButton_Action()
{
    MacroHandOff handOff;
    handOff.buttonText = mCommandMacroButtonText;
    handOff.commandText = mCommandMacroCommandText;
    handOff.buttons = CommandMacroButton;
    handOff.editingMacros = mEditingMacros;
    CommandMacroWin1* editor = CommandMacroWin1::instance(window, handOff);
    editor->show();
    editor->raise();
    editor->activateWindow();
}
