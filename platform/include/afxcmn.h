// The framework's common controls: CProgressCtrl over a "msctls_progress32" window.
#pragma once

#include "afxwin.h"

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
  public:
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    // Each returns the previous position.
    int SetPos(int position);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();
};
