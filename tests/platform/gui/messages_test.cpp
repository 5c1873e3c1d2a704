// Message queues: direct calls within a thread, sends across threads served by the owner's
// loop, mutual sends, posting, quitting, and waiting for idle.
#include <atomic>
#include <future>

#include "gui_test_support.h"

namespace {

using gui_test::UiThread;

// Sends and posts messages within a thread and between threads, and checks who handles them, in
// what order and with what result. The window procedures here are the probes: one notes the thread
// it runs on, one sends back to the first window, and one blocks on a promise. Tests that need a
// second thread create the window there, wait for its handle, and later post WM_CLOSE. That
// destroys the window, posts the quit message and ends the loop, so that the thread can be joined.
std::atomic<std::thread::id> procedureThread;

// WM_USER returns twice its wParam, so a sender can tell a handled message from one that was
// dropped. Destroying a window posts a quit message with code 7, also on the test thread.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_USER:
            procedureThread = std::this_thread::get_id();
            return static_cast<LRESULT>(wParam * 2);
        case WM_DESTROY:
            PostQuitMessage(7);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

class MessagesTest : public ::testing::Test {
  protected:
    // The window class is registered once and serves all the tests of this fixture.
    static void SetUpTestSuite() {
        WNDCLASSW c{};
        c.lpfnWndProc = recordingProcedure;
        c.lpszClassName = u"Recording";
        RegisterClassW(&c);
    }
    // The test thread's queue outlives every test: each starts and leaves it empty, without a
    // quit message (recordingProcedure posts one as its window is destroyed).
    void SetUp() override { emptyQueue(); }
    void TearDown() override { emptyQueue(); }
    static void emptyQueue() {
        MSG m;
        // A quit message is removed but not dispatched, because it belongs to no window.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_QUIT) DispatchMessageW(&m);
    }
    // The window belongs to the thread that calls this, and that thread must handle its messages.
    static HWND createRecorder() {
        return CreateWindowExW(0, u"Recording", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
    }
    // Runs a message loop on a new thread until WM_QUIT; `exitCode` gets its code.
    static void loopUntilQuit(std::atomic<HWND>& window, int& exitCode) {
        // Publishing the handle tells the waiting test that the window exists.
        window = createRecorder();
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        // GetMessageW returns 0 for WM_QUIT, whose wParam holds the code given to PostQuitMessage.
        exitCode = static_cast<int>(m.wParam);
    }
};

TEST_F(MessagesTest, SendWithinTheThreadCallsTheProcedureDirectly) {
    HWND w = createRecorder();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageW(w, WM_USER, 21, 0), 42);
    EXPECT_EQ(procedureThread.load(), std::this_thread::get_id());
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(MessagesTest, SendFromAnotherThreadRunsOnTheOwnerThreadAndWaitsForTheResult) {
    std::atomic<HWND> window{nullptr};
    std::atomic<std::thread::id> uiThread;
    int exitCode = 0;
    {
        // The destructor joins the thread at the end of this inner block. exitCode is a plain int,
        // so it may be read only after that.
        UiThread ui([&] {
            // Stored before the window is published, so the value is set by the time waitFor
            // returns.
            uiThread = std::this_thread::get_id();
            loopUntilQuit(window, exitCode);
        });
        ASSERT_TRUE(gui_test::waitFor(window));
        EXPECT_EQ(SendMessageW(window, WM_USER, 5, 0), 10);
        EXPECT_EQ(procedureThread.load(), uiThread.load());
        EXPECT_NE(procedureThread.load(), std::this_thread::get_id());
        EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    }
    EXPECT_EQ(exitCode, 7);
    EXPECT_FALSE(IsWindow(window));
}

// B's procedure sends back to A's window while A waits for B: A serves it meanwhile.
std::atomic<HWND> firstWindow{nullptr};

LRESULT echoingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled while the original sender is still waiting, so the nested call returns only if that
    // sender's thread serves it.
    if (message == WM_USER + 1) return SendMessageW(firstWindow, WM_USER, wParam, 0) + 1;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessagesTest, ThreadsSendingToEachOtherServeEachOtherWhileWaiting) {
    WNDCLASSW c{};
    c.lpfnWndProc = echoingProcedure;
    c.lpszClassName = u"Echoing";
    RegisterClassW(&c);
    // Must be set before the send below, because the other thread's procedure reads it.
    firstWindow = createRecorder();
    std::atomic<HWND> second{nullptr};
    UiThread ui([&] {
        second = CreateWindowExW(0, u"Echoing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    ASSERT_TRUE(gui_test::waitFor(second));
    // The value 4 goes to the second window, which sends it on to the first. That returns 8, and
    // the second window adds 1 to make 9.
    EXPECT_EQ(SendMessageW(second, WM_USER + 1, 4, 0), 9);
    // The nested message ran on this thread, although it was blocked in SendMessageW at the time.
    EXPECT_EQ(procedureThread.load(), std::this_thread::get_id());
    PostMessageW(second, WM_CLOSE, 0, 0);
}

TEST_F(MessagesTest, WindowsEndWithTheirThreadAndLaterSendsReturnZero) {
    std::atomic<HWND> window{nullptr};
    // The temporary is joined at once, so the thread has already ended when the handle is tested.
    UiThread([&] { window = createRecorder(); }).join();
    EXPECT_FALSE(IsWindow(window));
    // A live window would have returned 10, so 0 shows that the procedure did not run.
    EXPECT_EQ(SendMessageW(window, WM_USER, 5, 0), 0);
    EXPECT_FALSE(PostMessageW(window, WM_USER, 5, 0));
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderThenQuit) {
    HWND w = createRecorder();
    PostMessageW(w, WM_USER + 10, 1, 0);
    PostMessageW(w, WM_USER + 11, 2, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 10u);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 11u);
    // GetMessageW reports WM_QUIT by returning 0, but still fills in the message.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The quit message was taken by the previous call and is not delivered twice.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // This posts another quit message, which TearDown removes.
    DestroyWindow(w);
}

TEST_F(MessagesTest, MessagesPostedToAWindowDieWithIt) {
    HWND kept = createRecorder();
    HWND destroyed = createRecorder();
    PostMessageW(destroyed, WM_USER + 20, 0, 0);
    PostMessageW(kept, WM_USER + 21, 0, 0);
    PostMessageW(destroyed, WM_USER + 22, 0, 0);
    DestroyWindow(destroyed);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // Both messages for the destroyed window are gone, though one was posted before this message
    // and one after it.
    EXPECT_EQ(m.hwnd, kept);
    EXPECT_EQ(m.message, WM_USER + 21u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);  // posted by the destroyed window's WM_DESTROY
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(kept);
}

// Points to the promise of the running test and must be set before WM_USER is posted.
std::promise<void>* release = nullptr;

LRESULT blockingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A promise hands out its future only once and throws on a second request, so each gate serves
    // a single WM_USER.
    if (message == WM_USER) release->get_future().wait();
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessagesTest, WaitIdleWaitsUntilTheUserInterfaceThreadHasNothingToDo) {
    WNDCLASSW c{};
    c.lpfnWndProc = blockingProcedure;
    c.lpszClassName = u"Blocking";
    RegisterClassW(&c);
    // Declared before the thread, so it is destroyed only after the thread has been joined.
    std::promise<void> gate;
    release = &gate;
    std::atomic<HWND> window{nullptr};
    UiThread ui([&] {
        window = CreateWindowExW(0, u"Blocking", u"", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                                 nullptr, nullptr, nullptr);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    ASSERT_TRUE(gui_test::waitFor(window));
    // Creating and showing the window gives the thread work of its own. Waiting for that to finish
    // leaves WM_USER as the cause of the busy state below.
    ASSERT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    PostMessageW(window, WM_USER, 0, 0);
    // The procedure cannot finish until the gate opens, so this short wait has to time out.
    EXPECT_FALSE(platform::Input::waitIdle(50));
    gate.set_value();
    EXPECT_TRUE(platform::Input::waitIdle(gui_test::kTimeoutMs));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace
