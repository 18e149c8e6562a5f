// A settings window started on fake subsystems, as the start-up and settings-window tests share it.
#pragma once

#include "app/frmmain.h"
#include "platform/instancelock.h"
#include "player/frmdesign.h"
#include "support/fakes.h"
#include "support/fakesubsystems.h"

// One start of the program in a test program folder.
struct Start {
    explicit Start(TestProgram &p)
        : program(p)
        , lock(p.dir.path())
        , player(*p.context)
        , settings(*p.context, player)
    {
    }
    bool run() { return settings.Form_Load(subsystems, lock); }

    TestProgram &program;
    FakeSubsystems subsystems;
    InstanceLock lock;
    frmDesign player;
    frmMain settings;
};
