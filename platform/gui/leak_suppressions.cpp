// Fontconfig (2.14) loses a few blocks while it parses its configuration files and matches its
// first fonts; they belong to the library, not to the platform, and do not grow. The X11 and
// D-Bus client libraries that the window's SDL2 opens do the same with a few blocks. Executables
// built with the leak checker are compiled with this file so that those blocks are not
// reported, and so that the checker's note of the suppressions it used stays out of their
// output (the emulator's output is compared in tests).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:libdbus-1.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
