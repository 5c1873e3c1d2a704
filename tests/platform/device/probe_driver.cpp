// A stream driver with prefix PRB for the device manager's tests. Every entry point prints what
// it was given to the debug output, so a test sees which calls arrived in which order; the
// count of PRB_Init calls is library-wide state that must not survive an unload. Init refuses
// when given a bus context, Open refuses an access code of 0. Built a second time without
// PRB_IOControl, to stand for a library that lacks an entry point.
#include <windows.h>

#include <cstring>

namespace {
int initCalls = 0;
}

extern "C" {

CE_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    NKDbgPrintfW(u"PRB DllMain %u\r\n", reason);
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

CE_EXPORT DWORD PRB_Init(LPCWSTR registryPath, LPCVOID busContext) {
    ++initCalls;
    NKDbgPrintfW(u"PRB_Init %s call %d\r\n", registryPath, initCalls);
    return busContext == nullptr ? 0x1234 : 0;
}

CE_EXPORT BOOL PRB_Deinit(DWORD device) {
    NKDbgPrintfW(u"PRB_Deinit %x\r\n", device);
    return TRUE;
}

CE_EXPORT DWORD PRB_Open(DWORD device, DWORD access, DWORD shareMode) {
    NKDbgPrintfW(u"PRB_Open %x %x %x\r\n", device, access, shareMode);
    return access == 0 ? 0 : 0x5678;
}

CE_EXPORT BOOL PRB_Close(DWORD open) {
    NKDbgPrintfW(u"PRB_Close %x\r\n", open);
    return TRUE;
}

#ifndef PROBE_WITHOUT_IOCONTROL
// Copies the input reversed into the output; succeeds for code 1 only.
CE_EXPORT BOOL PRB_IOControl(DWORD open, DWORD code, PBYTE in, DWORD inSize, PBYTE out,
                             DWORD outSize, PDWORD returned) {
    NKDbgPrintfW(u"PRB_IOControl %x %x %u %u\r\n", open, code, inSize, outSize);
    const DWORD count = inSize < outSize ? inSize : outSize;
    for (DWORD i = 0; i < count; ++i) out[i] = in[inSize - 1 - i];
    if (returned != nullptr) *returned = count;
    return code == 1;
}
#endif

CE_EXPORT DWORD PRB_Read(DWORD open, LPVOID buffer, DWORD count) {
    NKDbgPrintfW(u"PRB_Read %x %u\r\n", open, count);
    std::memset(buffer, 0xAB, count);
    return count;
}

CE_EXPORT DWORD PRB_Write(DWORD open, LPCVOID, DWORD count) {
    NKDbgPrintfW(u"PRB_Write %x %u\r\n", open, count);
    return count / 2;
}

CE_EXPORT DWORD PRB_Seek(DWORD open, LONG amount, WORD type) {
    NKDbgPrintfW(u"PRB_Seek %x %d %u\r\n", open, amount, type);
    return static_cast<DWORD>(amount) + 100u * type;
}
}
