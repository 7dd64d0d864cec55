#include "editors/EditorLaunchers.h"

#include "editors/CWMemoryEdit.h"

#include <QTabWidget>

EditorLaunchers::EditorLaunchers(const EditorLaunchersControls& controls)
    : EditorLaunchersControls(controls)
{
}

void EditorLaunchers::EditCWMemoriesButton_Action()
{
    TabPanel1->setEnabled(false);
    CWMemoryEdit* editor = CWMemoryEdit::instance(window, DisplayStatus);
    editor->show();
    editor->raise();
    editor->activateWindow();
    TabPanel1->setEnabled(true);
}
