// Starting the program on the emulated device (provided by the cemfc library).
//
// The program's build holds its one global application object (a CWinApp) and registers its
// resources at load time, so link the program's library whole, e.g.
//     target_link_libraries(tindral PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,tindral_app>)
// A plain link would drop those objects, since nothing refers to them by name.
//
// To run the program:
//   1. set up the device: the device folder, the screen size, platform::setProgramPath() with the
//      executable's device path (its directory must hold "Up.bmp" and "Down.bmp"), and any
//      further processes with platform::ProcessTable::add();
//   2. call runApplication() on the thread that is to be the program's user-interface thread;
//      it returns when the program ends. Drive the screen and answer message boxes from another
//      thread through the host input APIs meanwhile.
// A program that ends itself with the C library's exit() (the missing-skin failure: exit(-1))
// ends the host process too; test that in a subprocess or a death test.
#pragma once

#include "../ce_types.h"

namespace platform {

// Names the application after the program's executable (when it was built without a name), runs
// its InitInstance on the calling thread and returns the program's exit code: the code of a quit
// message posted on this thread (PostQuitMessage), else 0. -1 when the build holds no
// application object.
int runApplication();

}  // namespace platform
