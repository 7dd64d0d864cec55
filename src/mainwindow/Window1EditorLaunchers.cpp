// The editors' launchers: the controls handed to the editors area's
// EditorLaunchers, their signals connected to the window's handlers, and
// each handler forwarded in one line.
#include "mainwindow/Window1.h"

#include "editors/EditorLaunchers.h"

#include <QPushButton>

void Window1::attachEditorLaunchers()
{
    EditorLaunchersControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.DisplayStatus = DisplayStatus;
    c.EditCWMemoriesButton = EditCWMemoriesButton;
    c.EditMacrosButton = EditMacrosButton;
    c.CommandMacroButton = &CommandMacroButton;
    c.mCommandMacroButtonText = &mCommandMacroButtonText;
    c.mCommandMacroCommandText = &mCommandMacroCommandText;
    c.mEditingMacros = &mEditingMacros;
    m_editorLaunchers = std::make_unique<EditorLaunchers>(c);

    connect(EditCWMemoriesButton, &QPushButton::clicked, this,
            &Window1::EditCWMemoriesButton_Action);
    connect(EditMacrosButton, &QPushButton::clicked, this, &Window1::EditMacrosButton_Action);
}

void Window1::EditCWMemoriesButton_Action() { m_editorLaunchers->EditCWMemoriesButton_Action(); }
void Window1::EditMacrosButton_Action() { m_editorLaunchers->EditMacrosButton_Action(); }
