// Fontconfig (2.14) loses a few blocks while it parses its configuration files at start-up;
// they belong to the library, not to the platform, and do not grow. Executables built with the
// leak checker are compiled with this file so that those blocks are not reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
