// Message maps: tables that bind window messages and command ids to a class's handlers, walked
// from the most derived class to its bases. A class declares its table with
// DECLARE_MESSAGE_MAP() and defines it between BEGIN_MESSAGE_MAP(Class, Base) and
// END_MESSAGE_MAP(). Each entry carries a small adapter that unpacks wParam and lParam into the
// handler's arguments, so a handler with the wrong signature does not compile.
#pragma once

#include "ce_gui.h"

class CCmdTarget;

using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    UINT nCode;     // WM_COMMAND: the notification code (0 for a button click or menu command)
    UINT nID;       // WM_COMMAND: the first command id
    UINT nLastID;   // WM_COMMAND: the last command id
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
  protected:                                      \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                        \
    { 0, 0, 0, 0, nullptr }                                                                      \
    }                                                                                            \
    ;                                                                                            \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                          \
    }

// void handler()
#define ON_COMMAND(id, memberFxn)                                 \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {          \
         static_cast<ThisClass*>(target)->memberFxn();            \
         return 0;                                                \
     }},

// LRESULT handler(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                      \
    {static_cast<UINT>(message), 0, 0, 0,                                   \
     [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {      \
         return static_cast<ThisClass*>(target)->memberFxn(wParam, lParam); \
     }},

#define AFX_ON_VOID_MESSAGE(message, memberFxn)                            \
    {message, 0, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(target)->memberFxn();                     \
         return 0;                                                         \
     }},

// void handler(UINT flags, CPoint point), point in client coordinates
#define AFX_ON_STYLUS_MESSAGE(message, memberFxn)                                            \
    {message, 0, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {     \
         static_cast<ThisClass*>(target)->memberFxn(                                         \
             static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
         return 0;                                                                           \
     }},

#define ON_WM_PAINT() AFX_ON_VOID_MESSAGE(WM_PAINT, OnPaint)
#define ON_WM_DESTROY() AFX_ON_VOID_MESSAGE(WM_DESTROY, OnDestroy)
#define ON_WM_LBUTTONDOWN() AFX_ON_STYLUS_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_STYLUS_MESSAGE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_MOUSEMOVE() AFX_ON_STYLUS_MESSAGE(WM_MOUSEMOVE, OnMouseMove)

#define afx_msg
