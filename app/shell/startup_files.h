// The program's directory and the extraction of the driver library it carries as a resource.
#pragma once

#include "windows.h"

// The directory of the running program, with its final backslash, into `directory` (MAX_PATH
// characters): "\Storage Card\Tools\" for "\Storage Card\Tools\Tindral.exe".
void GetAppDirectory(LPWSTR directory);

// Writes resource `id` of type `type` of the program's own module to the new file `path`. FALSE
// when the resource is missing, the file exists already or cannot be created, or the write
// fails.
BOOL ExtractDriverLibrary(UINT id, LPCWSTR type, LPCWSTR path);
