// The Port and Firmware pages as the user works them: the whole program
// (ProgramFixture) with its window opened, and the opening's prompts and
// log lines cleared so a test sees only its own.
#pragma once

#include "support/ProgramFixture.h"

class Workflow : public ProgramFixture {
protected:
    // The window after its whole opening (no port chosen, so no radio check).
    void open()
    {
        ProgramFixture::open();
        prompter.messages.clear();
        prompter.dialogs.clear();
        w->StatusField->clear();
    }

    // A small, whole Intel HEX image.
    static QByteArray hexImage() { return ":0400000001020304F2\r\n:00000001FF\r\n"; }
};
