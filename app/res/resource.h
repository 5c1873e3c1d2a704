// Identifiers of the program's resources, controls and commands.
#pragma once

// Resources.
#define IDD_TINDRAL_DIALOG 102
#define IDR_MAINFRAME 128
#define IDR_DRIVER_LIBRARY 134  // type "FILE": the driver library, embedded by the build

// Controls and commands of the main dialog.
#define IDC_PICTURE_PATH 1000
#define IDC_BROWSE 1001
#define IDC_START_UPDATE 1002
#define IDC_EXIT 1003
#define IDC_PREVIEW 1007

// The update's progress dialog.
#define IDD_QUORVEL_PROCESS 131
#define IDC_UPDATE_STATUS 1005
#define IDC_UPDATE_PROGRESS 1006

// The boot picture preview.
#define IDD_PREVIEW 136
