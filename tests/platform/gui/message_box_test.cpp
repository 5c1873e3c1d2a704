// Message boxes: what is recorded, how each kind of answer closes them, what they refuse, and
// where they appear.
#include <atomic>

#include "gui_test_support.h"
#include "platform/screen.h"

namespace {

using gui_test::kTimeoutMs;
using gui_test::UiThread;
using platform::MessageBoxes;

// Opens message boxes and checks the answer the caller gets and the record kept of each box.
// MessageBoxW blocks until the box is answered, so a test either queues answers beforehand and
// calls it on its own thread, or uses show to run it on another thread. In the second case the
// test waits for the box to open, answers it as host or as user, and joins the thread before
// reading the result. SetUp clears the shared MessageBoxes state, so the records a test reads are
// its own.
class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { MessageBoxes::clear(); }
    // Shows a box on a user-interface thread; the result arrives in `answer`.
    void show(const char16_t* text, const char16_t* caption, UINT style) {
        ui = std::make_unique<UiThread>(
            [=, this] { answer = MessageBoxW(nullptr, text, caption, style); });
    }
    // Starts at -1, which no test expects as a result. It is declared before the thread holder, so
    // it is destroyed after the holder has joined the thread that writes to it.
    std::atomic<int> answer{-1};
    std::unique_ptr<UiThread> ui;
};

TEST_F(MessageBoxTest, RecordsTheBoxAndReturnsTheHostsAnswer) {
    show(u"Release file failed", u"Error", MB_OK | MB_ICONEXCLAMATION);
    auto open = MessageBoxes::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text, u"Release file failed");
    EXPECT_EQ(open->caption, u"Error");
    EXPECT_EQ(open->style, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(open->owner, nullptr);
    EXPECT_NE(open->box, nullptr);
    EXPECT_TRUE(MessageBoxes::answer(IDOK));
    // Once the thread has ended, MessageBoxW has returned, so both the result and the final record
    // are in place.
    ui->join();
    EXPECT_EQ(answer, IDOK);
    const auto all = MessageBoxes::shown();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].answer, IDOK);
    EXPECT_EQ(all[0].box, nullptr);
    // The record taken while the box was open still has the old handle, whereas the one fetched
    // afterwards has null. The old handle must no longer name a window.
    EXPECT_FALSE(IsWindow(open->box));
}

TEST_F(MessageBoxTest, WithoutCaptionShowsError) {
    MessageBoxes::queueAnswer(IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBoxes::shown().at(0).caption, u"Error");
}

TEST_F(MessageBoxTest, QueuedAnswersCloseBoxesInTurnAndAnUnfitOneGivesOk) {
    // Both answers are queued before the first call, since each call blocks this thread until its
    // box closes.
    MessageBoxes::queueAnswer(IDCANCEL);
    MessageBoxes::queueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Warning", MB_OKCANCEL), IDCANCEL);
    // The second queued IDCANCEL is not a button of an MB_OK box, so this box returns IDOK
    // instead.
    EXPECT_EQ(MessageBoxW(nullptr, u"second", u"Warning", MB_OK), IDOK);
    const auto all = MessageBoxes::shown();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text, u"first");
    EXPECT_EQ(all[1].answer, IDOK);
}

TEST_F(MessageBoxTest, HostAnswerMustBeOneOfTheBoxesButtons) {
    show(u"only OK", u"Warning", MB_OK);
    ASSERT_TRUE(MessageBoxes::waitForOpen(kTimeoutMs));
    // A refused answer leaves the box open, which is why IDOK can still close it after two
    // refusals.
    EXPECT_FALSE(MessageBoxes::answer(IDCANCEL));
    EXPECT_FALSE(MessageBoxes::answer(7));
    EXPECT_TRUE(MessageBoxes::answer(IDOK));
    ui->join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_FALSE(MessageBoxes::answer(IDOK));  // nothing open any more
}

TEST_F(MessageBoxTest, RefusesButtonKindsItDoesNotOfferAndBadOwners) {
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 4 /* MB_YESNO */), 0);
    EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(0x1234), u"x", u"y", MB_OK), 0);
    // A refused call returns 0 and leaves no record either.
    EXPECT_TRUE(MessageBoxes::shown().empty());
}

// One way for a user to close a box. The key is used only when the button is 0.
struct UserCase {
    const char* name;
    UINT style;
    int button;  // the button tapped, or 0 to press `key`
    UINT key;
    int expected;
};

void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxUserTest : public MessageBoxTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(MessageBoxUserTest, UserAnswersByTapOrKey) {
    const UserCase& c = GetParam();
    show(u"Confirm to shutdown process:\\FlashDisk\\a.exe", u"Warning", c.style);
    auto open = MessageBoxes::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(open);
    // Lets the user-interface thread finish its pending work before any input is sent to the box.
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    if (c.button) {
        RECT r;
        ASSERT_TRUE(GetWindowRect(GetDlgItem(open->box, c.button), &r));
        // GetWindowRect gives screen coordinates, so the middle of the button can be passed
        // straight to the stylus.
        platform::Input::stylusDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        platform::Input::stylusUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    } else {
        platform::Input::pressKey(c.key);
    }
    ui->join();
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(MessageBoxes::shown().at(0).answer, c.expected);
}

// Escape gives IDCANCEL where there is a Cancel button, but IDOK on a box whose only button is OK.
INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxUserTest,
    ::testing::Values(UserCase{"TapOk", MB_OK, IDOK, 0, IDOK},
                      UserCase{"TapCancel", MB_OKCANCEL, IDCANCEL, 0, IDCANCEL},
                      UserCase{"EnterOnOkCancel", MB_OKCANCEL, 0, VK_RETURN, IDOK},
                      UserCase{"EscOnOkCancel", MB_OKCANCEL, 0, VK_ESCAPE, IDCANCEL},
                      UserCase{"EscOnOkOnly", MB_OK, 0, VK_ESCAPE, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends the message loop of the thread that owns the window once the window is destroyed, so that
// the thread can be joined.
LRESULT plainProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
}

TEST_F(MessageBoxTest, ShowsCentredAboveATopmostWindowAndDisablesItsOwnerOnAnotherThread) {
    WNDCLASSW c{};
    c.lpfnWndProc = plainProcedure;
    c.lpszClassName = u"Plain";
    c.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&c);
    std::atomic<HWND> owner{nullptr};
    UiThread ownerThread([&] {
        // Created inside the thread because a window's messages are handled by the thread that
        // created it.
        owner = CreateWindowExW(WS_EX_TOPMOST, u"Plain", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                                nullptr, nullptr, nullptr, nullptr);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    ASSERT_TRUE(gui_test::waitFor(owner));
    // The worker's box belongs to the worker; its owner belongs to the other thread.
    UiThread worker([&] { answer = MessageBoxW(owner, u"Error2", u"Error", MB_ICONEXCLAMATION); });
    auto open = MessageBoxes::waitForOpen(kTimeoutMs);
    ASSERT_TRUE(open);
    ASSERT_TRUE(platform::Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(open->owner, owner.load());
    EXPECT_FALSE(IsWindowEnabled(owner));
    RECT r;
    GetWindowRect(open->box, &r);
    // The owner spans 240 by 320 from the origin, so its centre is (120, 160). The tolerance of 1
    // allows for a box that cannot be centred to the exact pixel.
    EXPECT_NEAR((r.left + r.right) / 2, 120, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 160, 1);
    // The box's face covers the black owner, which shows outside the box.
    EXPECT_NE(platform::Screen::pixel(r.left + 3, r.bottom - 3), 0x0000);
    EXPECT_EQ(platform::Screen::pixel(2, 2), 0x0000);
    MessageBoxes::answer(IDOK);
    // The owner is checked only after MessageBoxW has returned on the worker, by which time it
    // must be enabled again.
    worker.join();
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Closing destroys the window, which posts the quit message that ends the owner's loop.
    // Without it the destructor of ownerThread would wait forever.
    PostMessageW(owner, WM_CLOSE, 0, 0);
}

}  // namespace
