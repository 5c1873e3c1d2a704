// The screen's change listener: told when a user-interface thread has drawn, shown or
// destroyed windows and waits again, or ends; silent while the device is idle.
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_test_support.h"
#include "platform/screen.h"

namespace {

using gui_test::kTimeoutMs;
using platform::Input;
using platform::Screen;

std::atomic<int> changes{0};

void countChange(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

LRESULT plainProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

class ScreenChangesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW c{};
        c.lpfnWndProc = plainProcedure;
        c.lpszClassName = u"ScreenChangesRed";
        c.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
        RegisterClassW(&c);
        changes = 0;
        Screen::setChangeListener(countChange, &changes);
    }
    void TearDown() override { Screen::setChangeListener(nullptr, nullptr); }

    // Waits until the listener has been told at least once more than `before`.
    static bool toldSince(int before) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (changes.load() <= before)
            if (std::chrono::steady_clock::now() > deadline) return false;
        return true;
    }
};

TEST_F(ScreenChangesTest, DrawingHidingAndAThreadsEndAreAnnouncedAndIdleIsSilent) {
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        window = CreateWindowExW(0, u"ScreenChangesRed", u"", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
        MSG m;
        while (!stop && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    ASSERT_TRUE(gui_test::waitFor(window));
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    ASSERT_TRUE(toldSince(0)) << "the first painting";
    EXPECT_EQ(Screen::pixel(20, 20), 0xF800);

    // Idle: nothing to tell.
    const int idle = changes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(changes.load(), idle);

    // Hiding a top-level window paints nothing, yet the screen changes.
    PostMessageW(window, WM_NULL, 0, 0);
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(toldSince(idle));
    EXPECT_NE(Screen::pixel(20, 20), 0xF800);

    // A thread that ends takes its windows with it.
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(Input::waitIdle(kTimeoutMs));
    EXPECT_EQ(Screen::pixel(20, 20), 0xF800);
    stop = true;
    const int beforeEnd = changes.load();
    PostMessageW(window, WM_NULL, 0, 0);
    ui.join();
    EXPECT_GT(changes.load(), beforeEnd);
    EXPECT_NE(Screen::pixel(20, 20), 0xF800);
}

TEST_F(ScreenChangesTest, ARemovedListenerIsNotCalled) {
    Screen::setChangeListener(nullptr, nullptr);
    ASSERT_TRUE(Screen::setSize(240, 320));
    EXPECT_EQ(changes.load(), 0);
    Screen::setChangeListener(countChange, &changes);
    ASSERT_TRUE(Screen::setSize(240, 320));
    EXPECT_EQ(changes.load(), 1);
}

}  // namespace
