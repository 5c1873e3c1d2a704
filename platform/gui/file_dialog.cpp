// GetOpenFileNameW: a modal dialog over the screen that lists the files of the initial
// directory matching the current filter entry, above a name box. A tap on a listed name puts it
// into the box; "Open" or Enter opens what the box names: a listed name (any case) or the full
// device path of an existing file, whatever the filter. "Cancel" or Esc gives up. Names that do
// not fit the window stay listed for the host but are not drawn (there is no scrolling).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ce_commdlg.h"
#include "control_state.h"
#include "dialogs.h"
#include "gdi_objects.h"
#include "platform/device_folder.h"
#include "platform/file_dialogs.h"
#include "platform/text.h"
#include "window_text.h"

namespace platform::gui {
namespace {

constexpr int kMargin = 6;
constexpr int kRowHeight = 18;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 22;
constexpr int kListTop = 24;
constexpr int kNameLabelWidth = 40;
constexpr int kNameBoxId = 0x480;

std::atomic<DWORD> lastError{0};

struct DialogState : ControlState {
    unsigned serial = 0;
    std::u16string directory;
    std::vector<std::u16string> files;
    int selected = -1;
    HWND nameBox = nullptr;
    std::u16string chosenPath;  // once answered
};

// Where the parts of the dialog lie in its client area: the list, the name box with its label
// on the row above the buttons, and the buttons' top.
struct Layout {
    RECT list;
    RECT nameLabel;
    RECT nameBox;
    int buttonTop;
};

Layout layoutOf(const RECT& client) {
    const int buttonTop = client.bottom - kButtonHeight - kMargin;
    const int nameTop = buttonTop - kButtonHeight - kMargin;
    return Layout{
        RECT{kMargin, kListTop, client.right - kMargin, nameTop - kMargin},
        RECT{kMargin, nameTop, kMargin + kNameLabelWidth, nameTop + kButtonHeight},
        RECT{kMargin + kNameLabelWidth, nameTop, client.right - kMargin, nameTop + kButtonHeight},
        buttonTop};
}

struct Entry {
    unsigned serial;
    FileDialogRecord record;
    HWND dialog;
    std::shared_ptr<DialogState> state;
};

struct Records {
    std::vector<Entry> entries;
    unsigned nextSerial = 1;
};

Records& records() {
    static Records* instance = new Records;
    return *instance;
}

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// '*' matches any run of characters, '?' any one; letters match in either case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*.*") return true;
    std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// The patterns of filter entry `index` (1-based; out of range or 0: the first entry).
std::vector<std::u16string> patternsOf(LPCWSTR filter, DWORD index) {
    std::vector<std::u16string> entries;
    for (const char16_t* at = filter; at && *at;) {
        const std::u16string_view description(at);
        at += description.size() + 1;
        const std::u16string_view patterns(at);
        entries.emplace_back(patterns);
        at += patterns.size() + 1;
        if (patterns.empty()) break;
    }
    if (entries.empty()) return {u"*.*"};
    const std::u16string& chosen =
        (index >= 1 && index <= entries.size()) ? entries[index - 1] : entries.front();
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start <= chosen.size()) {
        std::size_t end = chosen.find(u';', start);
        if (end == std::u16string::npos) end = chosen.size();
        std::u16string part = chosen.substr(start, end - start);
        part.erase(0, part.find_first_not_of(u' '));
        part.erase(part.find_last_not_of(u' ') + 1);
        if (!part.empty()) out.push_back(part);
        start = end + 1;
    }
    return out;
}

std::vector<std::u16string> listFiles(const std::u16string& directory,
                                      const std::vector<std::u16string>& patterns) {
    std::vector<std::u16string> names;
    const HostPath host = DeviceFolder::resolve(directory);
    std::error_code error;
    if (!host.ok() || !std::filesystem::is_directory(host.path, error)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(host.path, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::u16string name = toUtf16(entry.path().filename().string());
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&](const std::u16string& p) { return matches(p, name); }))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return lowerCase(a) < lowerCase(b);
    });
    return names;
}

std::u16string joinPath(const std::u16string& directory, const std::u16string& name) {
    if (!directory.empty() && directory.back() == u'\\') return directory + name;
    return directory + u"\\" + name;
}

// A full device path as the device writes it: one backslash before each name, with empty and
// "." names left out; the names keep the case they were given in.
std::u16string deviceSpelling(std::u16string_view path) {
    std::u16string out;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        if (!name.empty() && name != u".") (out += u'\\') += name;
        start = end + 1;
    }
    return out;
}

// The full path that an answer names: a listed name (any case) in the dialog's directory, or a
// full device path of an existing file; empty when it names neither.
std::u16string pathOfAnswer(const DialogState& s, std::u16string_view answer) {
    if (!answer.empty() && answer.front() == u'\\') {
        const std::u16string path = deviceSpelling(answer);
        const HostPath host = DeviceFolder::resolve(path);
        std::error_code error;
        if (path.empty() || !host.ok() || !std::filesystem::is_regular_file(host.path, error))
            return {};
        return path;
    }
    const std::u16string wanted = lowerCase(answer);
    const auto found = std::find_if(s.files.begin(), s.files.end(), [&](const std::u16string& f) {
        return lowerCase(f) == wanted;
    });
    return found == s.files.end() ? std::u16string() : joinPath(s.directory, *found);
}

void paintList(HWND dialog) {
    std::vector<std::u16string> files;
    std::u16string directory;
    int selected = -1;
    {
        auto lock = lockState();
        if (auto* s = controlState<DialogState>(dialog)) {
            files = s->files;
            directory = s->directory;
            selected = s->selected;
        }
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(dialog, &client);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT heading{kMargin, 2, client.right - kMargin, kListTop - 2};
    const std::u16string title = u"In " + directory;
    DrawTextW(dc, title.c_str(), -1, &heading, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const Layout layout = layoutOf(client);
    RECT nameLabel = layout.nameLabel;
    DrawTextW(dc, u"Name:", -1, &nameLabel, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RECT list = layout.list;
    FillRect(dc, &list, GetSysColorBrush(COLOR_WINDOW));
    for (std::size_t i = 0; i < files.size(); ++i) {
        RECT row{list.left, list.top + static_cast<LONG>(i) * kRowHeight, list.right,
                 list.top + static_cast<LONG>(i + 1) * kRowHeight};
        if (row.bottom > list.bottom) break;
        const bool isSelected = static_cast<int>(i) == selected;
        if (isSelected) {
            HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x30, 0x80));
            FillRect(dc, &row, brush);
            DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
        }
        SetTextColor(dc, isSelected ? RGB(255, 255, 255) : RGB(0, 0, 0));
        RECT text = row;
        text.left += 4;
        DrawTextW(dc, files[i].c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    EndPaint(dialog, &paint);
}

// A tap on a listed name selects it and puts it into the name box.
void selectAt(HWND dialog, int y) {
    HWND nameBox = nullptr;
    std::u16string name;
    {
        auto lock = lockState();
        Window* w = find(dialog);
        auto* s = controlState<DialogState>(dialog);
        if (!w || !s) return;
        const RECT list = layoutOf(clientRect(*w)).list;
        if (y < list.top || y >= list.bottom) return;
        const int row = (y - list.top) / kRowHeight;
        if (row >= static_cast<int>(s->files.size())) return;
        s->selected = row;
        invalidate(*w, nullptr, false);
        nameBox = s->nameBox;
        name = s->files[static_cast<std::size_t>(row)];
    }
    SetWindowTextW(nameBox, name.c_str());
}

// "Open" ends the dialog when the name box names a file; otherwise the dialog stays.
void openNamed(HWND dialog) {
    std::shared_ptr<DialogState> s;
    {
        auto lock = lockState();
        if (Window* w = find(dialog)) s = std::dynamic_pointer_cast<DialogState>(w->control);
    }
    if (!s) return;
    const std::u16string path = pathOfAnswer(*s, windowText(s->nameBox));
    if (path.empty()) return;
    {
        auto lock = lockState();
        s->chosenPath = path;
    }
    EndDialog(dialog, IDOK);
}

INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paintList(dialog);
            return TRUE;
        case WM_LBUTTONDOWN:
            selectAt(dialog, GET_Y_LPARAM(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
            if (LOWORD(wParam) == IDOK) openNamed(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND buildDialog(HWND owner, const std::u16string& title, const std::shared_ptr<DialogState>& s) {
    HFONT font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const RECT rect{kMargin, kMargin, screenWidth - kMargin, screenHeight - kMargin};
    HWND dialog = createDialogWindow(WS_POPUP | WS_CAPTION, WS_EX_TOPMOST, rect, title, owner,
                                     dialogProcedure, font);
    if (!dialog) return nullptr;
    RECT client{};
    {
        auto lock = lockState();
        Window* w = find(dialog);
        w->control = s;
        w->topmost = true;
        placeInZOrder(*w, HWND_TOPMOST);
        client = clientRect(*w);
    }
    const Layout layout = layoutOf(client);
    const int top = layout.buttonTop;
    const struct {
        const char16_t* label;
        int id;
        int x;
    } buttons[] = {
        {u"Open", IDOK, client.right - 2 * (kButtonWidth + kMargin)},
        {u"Cancel", IDCANCEL, client.right - (kButtonWidth + kMargin)},
    };
    for (const auto& b : buttons) {
        HWND button = createWindow(0, u"BUTTON", b.label, WS_CHILD | WS_VISIBLE | WS_TABSTOP, b.x,
                                   top, kButtonWidth, kButtonHeight, dialog, b.id, nullptr, nullptr,
                                   false, nullptr);
        if (button) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const RECT& box = layout.nameBox;
    s->nameBox = createWindow(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, box.left,
                              box.top, box.right - box.left, box.bottom - box.top, dialog,
                              kNameBoxId, nullptr, nullptr, false, nullptr);
    if (s->nameBox) SendMessageW(s->nameBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return dialog;
}

Entry* entryOf(unsigned serial) {
    for (Entry& e : records().entries)
        if (e.serial == serial) return &e;
    return nullptr;
}

BOOL failWith(DWORD error) {
    lastError = error;
    return FALSE;
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

extern "C" {

BOOL GetOpenFileNameW(LPOPENFILENAMEW dialog) {
    lastError = 0;
    if (!dialog || dialog->lStructSize < sizeof(OPENFILENAMEW)) return failWith(CDERR_STRUCTSIZE);
    if (!dialog->lpstrFile || dialog->nMaxFile == 0 ||
        (dialog->hwndOwner && !IsWindow(dialog->hwndOwner)))
        return failWith(CDERR_INITIALIZATION);
    auto s = std::make_shared<DialogState>();
    s->directory = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : u"\\";
    const auto patterns = patternsOf(dialog->lpstrFilter, dialog->nFilterIndex);
    s->files = listFiles(s->directory, patterns);
    {
        auto lock = lockState();
        s->serial = records().nextSerial++;
        records().entries.push_back(Entry{
            s->serial, platform::FileDialogRecord{s->directory, patterns, s->files, u"", true},
            nullptr, s});
    }
    const HWND focusBefore = GetFocus();
    HWND window =
        buildDialog(dialog->hwndOwner, dialog->lpstrTitle ? dialog->lpstrTitle : u"Open", s);
    if (!window) return failWith(CDERR_INITIALIZATION);
    SetFocus(s->nameBox);
    {
        auto lock = lockState();
        if (Entry* e = entryOf(s->serial)) e->dialog = window;
    }
    const INT_PTR result = runModal(window, focusBefore);
    std::u16string path;
    {
        auto lock = lockState();
        if (result == IDOK) path = s->chosenPath;
        if (Entry* e = entryOf(s->serial)) {
            e->record.open = false;
            e->record.chosen = path;
            e->dialog = nullptr;
        }
    }
    if (path.empty()) return FALSE;
    if (path.size() + 1 > dialog->nMaxFile) return failWith(FNERR_BUFFERTOOSMALL);
    std::copy(path.begin(), path.end(), dialog->lpstrFile);
    dialog->lpstrFile[path.size()] = u'\0';
    const std::size_t nameAt = path.rfind(u'\\') + 1;
    const std::size_t dot = path.rfind(u'.');
    dialog->nFileOffset = static_cast<WORD>(nameAt);
    dialog->nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : 0);
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
        const std::u16string name = path.substr(nameAt);
        const std::size_t count = std::min<std::size_t>(name.size(), dialog->nMaxFileTitle - 1);
        std::copy_n(name.begin(), count, dialog->lpstrFileTitle);
        dialog->lpstrFileTitle[count] = u'\0';
    }
    return TRUE;
}

DWORD CommDlgExtendedError() { return lastError; }

}  // extern "C"

namespace platform {

std::vector<FileDialogRecord> FileDialogs::shown() {
    auto lock = gui::lockState();
    std::vector<FileDialogRecord> out;
    for (const auto& e : gui::records().entries) out.push_back(e.record);
    return out;
}

void FileDialogs::clear() {
    auto lock = gui::lockState();
    auto& entries = gui::records().entries;
    // An open dialog stays known so that it can still be answered.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const gui::Entry& e) { return !e.record.open; }),
                  entries.end());
}

std::optional<FileDialogRecord> FileDialogs::waitForOpen(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        {
            auto lock = gui::lockState();
            for (const auto& e : gui::records().entries)
                if (e.record.open && e.dialog) return e.record;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool FileDialogs::choose(std::u16string_view answer) {
    std::shared_ptr<gui::DialogState> state;
    {
        auto lock = gui::lockState();
        for (const auto& e : gui::records().entries) {
            if (!e.record.open || !e.dialog) continue;
            state = e.state;
            break;
        }
    }
    // The directory and the names listed stay as they were when the dialog opened.
    const std::u16string path = state ? gui::pathOfAnswer(*state, answer) : std::u16string();
    if (path.empty()) return false;
    HWND dialog = nullptr;
    {
        auto lock = gui::lockState();
        gui::Entry* e = gui::entryOf(state->serial);
        if (!e || !e->record.open || !e->dialog) return false;
        state->chosenPath = path;
        e->record.open = false;
        dialog = e->dialog;
    }
    return EndDialog(dialog, IDOK);
}

bool FileDialogs::cancel() {
    HWND dialog = nullptr;
    {
        auto lock = gui::lockState();
        for (auto& e : gui::records().entries) {
            if (!e.record.open || !e.dialog) continue;
            e.record.open = false;
            dialog = e.dialog;
            break;
        }
    }
    return dialog && EndDialog(dialog, IDCANCEL);
}

}  // namespace platform
