// Message maps: a subclassed window's messages reach the handlers of the most derived map
// first, then the base maps, with their arguments unpacked; what no map handles, and what a
// handler passes on with Default(), reaches the window's own procedure.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each handler appends a word to calls, so a test can compare which handlers ran and in what
// order.
class Recorder : public CWnd {
  public:
    std::vector<std::string> calls;
    UINT lastFlags = 0;
    CPoint lastPoint;

  protected:
    afx_msg void OnFirst() { calls.push_back("base first"); }
    afx_msg void OnSecond() { calls.push_back("base second"); }
    afx_msg void OnLButtonDown(UINT flags, CPoint point) {
        calls.push_back("down");
        lastFlags = flags;
        lastPoint = point;
        // Passes the message on after recording it, so the window's own procedure gets it too.
        CWnd::OnLButtonDown(flags, point);
    }
    afx_msg LRESULT OnSum(WPARAM wParam, LPARAM lParam) {
        calls.push_back("sum");
        return static_cast<LRESULT>(wParam) + lParam;
    }

    DECLARE_MESSAGE_MAP()
};

// ON_COMMAND and ON_MESSAGE name their handlers, but ON_WM_LBUTTONDOWN binds to a member that must
// be called OnLButtonDown and take the flags and the point.
BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_COMMAND(100, OnFirst)
ON_COMMAND(101, OnSecond)
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_USER + 5, OnSum)
END_MESSAGE_MAP()

class Derived : public Recorder {
  protected:
    afx_msg void OnFirstAgain() { calls.push_back("derived first"); }
    afx_msg void OnThird() { calls.push_back("derived third"); }
    afx_msg LRESULT OnSetText(WPARAM, LPARAM) {
        calls.push_back("set text");
        return Default();
    }

    DECLARE_MESSAGE_MAP()
};

// Command 100 is in both maps and so tests precedence; 101 is left to the base map, and 102 exists
// here alone.
BEGIN_MESSAGE_MAP(Derived, Recorder)
ON_COMMAND(100, OnFirstAgain)
ON_COMMAND(102, OnThird)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

HWND createStatic() {
    return CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                           nullptr);
}

std::u16string textOf(HWND window) {
    // Room for 63 characters and the terminator; a longer text would be cut.
    WCHAR text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

// Window and object are made separately and joined by SubclassWindow, so messages sent to the bare
// handle pass through the maps of Wnd.
template <typename Wnd>
class MessageMapTest : public testing::Test {
  protected:
    void SetUp() override {
        window_ = createStatic();
        ASSERT_NE(nullptr, window_);
        ASSERT_TRUE(wnd_.SubclassWindow(window_));
    }
    void TearDown() override {
        // A test may have destroyed the window already. Otherwise it goes here, while wnd_ still
        // exists to receive the messages of its destruction.
        if (IsWindow(window_)) DestroyWindow(window_);
    }
    LRESULT command(WORD id, WORD code = 0) {
        // The identifier goes into the low word and the notification code into the high word; code
        // 0 is what ON_COMMAND matches.
        return SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, code), 0);
    }

    HWND window_ = nullptr;
    Wnd wnd_;
};

using RecorderTest = MessageMapTest<Recorder>;
using DerivedTest = MessageMapTest<Derived>;

TEST_F(DerivedTest, CommandsGoToTheMostDerivedHandlerThenToTheBase) {
    command(100);
    command(101);
    command(102);
    // No map has 103, so it must leave no entry: four commands give three calls.
    command(103);
    const std::vector<std::string> expected = {"derived first", "base second", "derived third"};
    EXPECT_EQ(expected, wnd_.calls);
}

TEST_F(DerivedTest, ANotificationIsNotACommand) {
    constexpr WORD kEditChanged = 0x0300;
    // Same identifier as a mapped command, but the nonzero code must keep it from OnFirstAgain and
    // OnFirst.
    command(100, kEditChanged);
    EXPECT_TRUE(wnd_.calls.empty());
}

TEST_F(RecorderTest, StylusMessagesArriveAsFlagsAndSignedClientPoint) {
    // The low word holds -3 as 0xFFFD, so the coordinate must be sign-extended; read as unsigned
    // it would be 65533.
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 300));
    ASSERT_EQ(std::vector<std::string>{"down"}, wnd_.calls);
    EXPECT_EQ(MK_LBUTTON, wnd_.lastFlags);
    EXPECT_EQ(-3, wnd_.lastPoint.x);
    EXPECT_EQ(300, wnd_.lastPoint.y);
}

TEST_F(RecorderTest, AMessageHandlerGetsBothParametersAndGivesTheResult) {
    EXPECT_EQ(42, SendMessageW(window_, WM_USER + 5, 40, 2));
    EXPECT_EQ(std::vector<std::string>{"sum"}, wnd_.calls);
}

TEST_F(RecorderTest, WhatNoMapHandlesReachesTheWindowsOwnProcedure) {
    // Recorder has no entry for WM_SETTEXT, unlike Derived, so the static control stores the text
    // itself.
    SendMessageW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"plain"));
    EXPECT_EQ(u"plain", textOf(window_));
    EXPECT_TRUE(wnd_.calls.empty());
}

TEST_F(DerivedTest, DefaultHandsTheMessageInHandToTheWindowsOwnProcedure) {
    // SetWindowText sends WM_SETTEXT, which OnSetText records and passes on with its original
    // arguments. The single entry below shows that Default() does not go through the map again.
    wnd_.SetWindowText(u"through the map");
    EXPECT_EQ(u"through the map", textOf(window_));
    EXPECT_EQ(std::vector<std::string>{"set text"}, wnd_.calls);
}

TEST_F(RecorderTest, TheObjectLetsGoOfItsWindowWhenTheWindowIsDestroyed) {
    EXPECT_EQ(&wnd_, CWnd::FromHandlePermanent(window_));
    EXPECT_EQ(&wnd_, CWnd::FromHandle(window_));
    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_EQ(nullptr, wnd_.m_hWnd);
    // The handle is stale by now and serves merely as a lookup key; its entry must have gone with
    // the window.
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(window_));
}

TEST(CWndTest, AWindowNobodyOwnsGetsOneTemporaryObject) {
    const HWND window = createStatic();
    // FromHandle creates a wrapper when none exists and returns the same one when asked again;
    // FromHandlePermanent looks up without creating. The framework owns the temporary object, so
    // the test does not delete it.
    CWnd* temporary = CWnd::FromHandle(window);
    ASSERT_NE(nullptr, temporary);
    EXPECT_EQ(window, temporary->m_hWnd);
    EXPECT_EQ(temporary, CWnd::FromHandle(window));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(window));
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
    DestroyWindow(window);
}

}  // namespace
