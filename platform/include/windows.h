// The Windows CE API surface that the system's code is written against: basic types, handles,
// kernel services, local memory, debug output, the wide-string routines the code uses, the
// registry, files and the device manager, modules with their resources, processes, windows and
// dialogs, drawing, the shell's bitmap loader and the file-open dialog.
// Everything declared here is implemented by the stand-in platform library (libceplatform).
#pragma once

#include "ce_types.h"
#include "ce_kernel.h"
#include "ce_wide.h"
#include "ce_registry.h"
#include "ce_files.h"
#include "ce_device.h"
#include "ce_module.h"
#include "ce_process.h"
#include "ce_gui.h"
#include "ce_gdi.h"
#include "ce_shell.h"
#include "ce_commdlg.h"
