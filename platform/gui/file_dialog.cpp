// GetOpenFileNameW: a modal dialog over the screen for a 240 x 320 touch screen. The current
// folder is shown at the top; below it a list (file_dialog_list.h) holds a ".." row that goes
// up (except at the root), the sub-folders and the files that match the current filter entry,
// with a scroll bar when they do not all fit (its arrows repeat while held; the wheel scrolls);
// then a name box and the Open and Cancel buttons. A tap on a file puts its name into the box, a
// tap on a folder or on ".." opens it; the arrow and page keys move through the list from the list
// or from the name box. "Open" or Enter opens what the box names: a listed file (any case) or the
// full device path of an existing file (whatever the filter) ends the dialog; a listed folder,
// "..", or the full path of a folder opens that folder; any other name is refused with a message
// box under OFN_FILEMUSTEXIST and is the answer without it. "Cancel" or Esc gives up.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ce_commdlg.h"
#include "control_state.h"
#include "dialogs.h"
#include "file_dialog_folder.h"
#include "file_dialog_list.h"
#include "gdi_objects.h"
#include "platform/file_dialogs.h"
#include "window_text.h"

namespace platform::gui {
namespace {

using namespace file_dialog;

constexpr int kMargin = 6;
constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 22;
constexpr int kListTop = 24;
constexpr int kNameLabelWidth = 40;
constexpr int kNameBoxId = 0x480;
constexpr char16_t kEllipsis[] = u"...";

std::atomic<DWORD> lastError{0};
std::atomic<WNDPROC> editProcedure{nullptr};

struct DialogState : ControlState {
    unsigned serial = 0;
    std::vector<std::u16string> patterns;
    std::u16string directory;  // the folder shown, as the device spells it
    FolderListing listing;
    HWND list = nullptr;
    HWND nameBox = nullptr;
    bool fileMustExist = false;  // OFN_FILEMUSTEXIST
    std::u16string chosenPath;   // once answered
};

// Where the parts of the dialog lie in its client area: the folder heading, the list, the name
// box with its label on the row above the buttons, and the buttons' top.
struct Layout {
    RECT heading;
    RECT list;
    RECT nameLabel;
    RECT nameBox;
    int buttonTop;
};

Layout layoutOf(const RECT& client) {
    const int buttonTop = client.bottom - kButtonHeight - kMargin;
    const int nameTop = buttonTop - kButtonHeight - kMargin;
    return Layout{
        RECT{kMargin, 2, client.right - kMargin, kListTop - 2},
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

Entry* entryOf(unsigned serial) {
    for (Entry& e : records().entries)
        if (e.serial == serial) return &e;
    return nullptr;
}

std::shared_ptr<DialogState> stateOf(HWND dialog) {
    auto lock = lockState();
    Window* w = find(dialog);
    return w ? std::dynamic_pointer_cast<DialogState>(w->control) : nullptr;
}

// The listed name equal to `name` without regard to case, or nullptr.
const std::u16string* listed(const std::vector<std::u16string>& names, std::u16string_view name) {
    const std::u16string wanted = lowerCase(name);
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::u16string& n) {
        return lowerCase(n) == wanted;
    });
    return found == names.end() ? nullptr : &*found;
}

// What the dialog shows, copied under the lock so that the file system is asked without it.
struct Shown {
    std::u16string directory;
    FolderListing listing;
};

Shown shownBy(const DialogState& s) {
    auto lock = lockState();
    return Shown{s.directory, s.listing};
}

// The device path an answer spells: a full path as it is, anything else in the folder shown.
std::u16string pathOfAnswer(const Shown& s, std::u16string_view answer) {
    if (!answer.empty() && answer.front() == u'\\') return deviceSpelling(answer);
    return deviceSpelling(joinPath(s.directory, answer));
}

// The full path of the file an answer names: a listed file name (any case) in the folder shown,
// or a full device path of an existing file; empty when it names neither.
std::u16string fileOfAnswer(const Shown& s, std::u16string_view answer) {
    if (!answer.empty() && answer.front() == u'\\') {
        const std::u16string path = deviceSpelling(answer);
        return kindOf(path) == PathKind::file ? path : std::u16string();
    }
    const std::u16string* name = listed(s.listing.files, answer);
    return name ? joinPath(s.directory, *name) : std::u16string();
}

// The folder an answer names: "..", a listed folder or the full device path of a folder; empty
// when it names none.
std::u16string folderOfAnswer(const Shown& s, std::u16string_view answer) {
    if (answer == u"..") return isRoot(s.directory) ? std::u16string() : parentOf(s.directory);
    if (!answer.empty() && answer.front() == u'\\') {
        const std::u16string path = deviceSpelling(answer);
        return kindOf(path) == PathKind::folder ? path : std::u16string();
    }
    const std::u16string* name = listed(s.listing.folders, answer);
    return name ? joinPath(s.directory, *name) : std::u16string();
}

std::vector<ListEntry> entriesOf(const std::u16string& directory, const FolderListing& listing) {
    std::vector<ListEntry> entries;
    if (!isRoot(directory)) entries.push_back({u"..", EntryKind::parent});
    for (const auto& folder : listing.folders) entries.push_back({folder, EntryKind::folder});
    for (const auto& file : listing.files) entries.push_back({file, EntryKind::file});
    return entries;
}

// Shows `folder`: its listing in the list, the heading, an empty name box.
void openFolder(HWND dialog, const std::shared_ptr<DialogState>& s, const std::u16string& folder) {
    std::vector<std::u16string> patterns;
    {
        auto lock = lockState();
        patterns = s->patterns;
    }
    FolderListing listing = listFolder(folder, patterns);
    const std::vector<ListEntry> entries = entriesOf(folder, listing);
    HWND list = nullptr;
    HWND nameBox = nullptr;
    {
        auto lock = lockState();
        s->directory = folder;
        s->listing = std::move(listing);
        if (Entry* e = entryOf(s->serial)) {
            e->record.directory = s->directory;
            e->record.folders = s->listing.folders;
            e->record.files = s->listing.files;
        }
        list = s->list;
        nameBox = s->nameBox;
        if (Window* w = find(dialog)) {
            const RECT heading = layoutOf(clientRect(*w)).heading;
            invalidate(*w, &heading, true);
        }
    }
    setListEntries(list, entries);
    SetWindowTextW(nameBox, u"");
}

// `text` as it fits into `width` pixels: whole, or its end after an ellipsis, since the end of
// a folder path tells the user most.
std::u16string fittedEnd(HDC dc, const std::u16string& text, int width) {
    auto widthOf = [&](const std::u16string& t) {
        SIZE extent{0, 0};
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &extent);
        return extent.cx;
    };
    if (widthOf(text) <= width) return text;
    for (std::size_t start = 1; start < text.size(); ++start) {
        const std::u16string shown = kEllipsis + text.substr(start);
        if (widthOf(shown) <= width) return shown;
    }
    return kEllipsis;
}

void paintDialog(HWND dialog) {
    std::u16string directory;
    if (auto s = stateOf(dialog)) {
        auto lock = lockState();
        directory = s->directory;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    if (!dc) return;
    RECT client;
    GetClientRect(dialog, &client);
    const Layout layout = layoutOf(client);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT heading = layout.heading;
    const std::u16string shown =
        fittedEnd(dc, directory, static_cast<int>(heading.right - heading.left));
    DrawTextW(dc, shown.c_str(), -1, &heading, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RECT nameLabel = layout.nameLabel;
    DrawTextW(dc, u"Name:", -1, &nameLabel, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    EndPaint(dialog, &paint);
}

void endWith(HWND dialog, DialogState& s, const std::u16string& path) {
    {
        auto lock = lockState();
        s.chosenPath = path;
    }
    EndDialog(dialog, IDOK);
}

// "Open": a file ends the dialog, a folder is opened, a path relative to the folder shown
// ("Sub\\pic.bmp") as well. A name that is none of these is answered as the device's dialog
// answers it: with OFN_FILEMUSTEXIST a message box says that the file does not exist and the
// dialog stays; without it the name (in the folder shown, unless it is a full path) is the
// answer, and the program finds out for itself. An empty box, and ".." at the root, do
// nothing.
void openNamed(HWND dialog) {
    const std::shared_ptr<DialogState> s = stateOf(dialog);
    if (!s) return;
    const std::u16string answer = windowText(s->nameBox);
    const Shown shown = shownBy(*s);
    if (answer.empty() || answer == u"..") {
        if (const std::u16string up = folderOfAnswer(shown, answer); !up.empty())
            openFolder(dialog, s, up);
        return;
    }
    if (const std::u16string file = fileOfAnswer(shown, answer); !file.empty()) {
        endWith(dialog, *s, file);
        return;
    }
    if (const std::u16string folder = folderOfAnswer(shown, answer); !folder.empty()) {
        openFolder(dialog, s, folder);
        return;
    }
    const std::u16string path = pathOfAnswer(shown, answer);
    const PathKind kind = kindOf(path);
    if (kind == PathKind::folder) {
        openFolder(dialog, s, path);
    } else if (kind == PathKind::file) {
        endWith(dialog, *s, path);
    } else if (s->fileMustExist) {
        const std::u16string text =
            answer + u"\r\nThe file was not found. Check the name and try again.";
        MessageBoxW(dialog, text.c_str(), windowText(dialog).c_str(), MB_OK | MB_ICONWARNING);
        SetFocus(s->nameBox);
    } else {
        endWith(dialog, *s, path);
    }
}

void listChanged(HWND dialog, WORD code) {
    const std::shared_ptr<DialogState> s = stateOf(dialog);
    if (!s) return;
    if (code == kListTyped) {
        SetFocus(s->nameBox);
        return;
    }
    const std::optional<ListEntry> entry = selectedEntry(s->list);
    if (!entry) return;
    if (code == kListSelected) SetWindowTextW(s->nameBox, entry->name.c_str());
    if (code == kListOpened) openNamed(dialog);
}

INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_PAINT:
            paintDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kListId) listChanged(dialog, HIWORD(wParam));
            if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
            if (LOWORD(wParam) == IDOK) openNamed(dialog);
            return TRUE;
        default:
            return FALSE;
    }
}

// The name box passes the list's up, down and page keys on to the list, so that the user can
// move through the list while typing; Home and End, like everything else, are the edit
// control's, for moving in what was typed.
LRESULT nameBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto key = static_cast<UINT>(wParam);
    if (message == WM_KEYDOWN && isListKey(key) && key != VK_HOME && key != VK_END)
        return SendMessageW(GetDlgItem(GetParent(box), kListId), message, wParam, lParam);
    return CallWindowProcW(editProcedure.load(), box, message, wParam, lParam);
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
    s->list = createFileList(dialog, layout.list);
    if (s->list) SendMessageW(s->list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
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
    if (!s->list || !s->nameBox) {
        DestroyWindow(dialog);
        return nullptr;
    }
    SendMessageW(s->nameBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const auto edit = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(s->nameBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&nameBoxProcedure)));
    if (edit != &nameBoxProcedure) editProcedure = edit;
    return dialog;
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
    const std::u16string initial = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : u"\\";
    auto s = std::make_shared<DialogState>();
    s->patterns = patternsOf(dialog->lpstrFilter, dialog->nFilterIndex);
    s->fileMustExist = (dialog->Flags & OFN_FILEMUSTEXIST) != 0;
    {
        auto lock = lockState();
        s->serial = records().nextSerial++;
        platform::FileDialogRecord record{
            initial, deviceSpelling(initial), s->patterns, {}, {}, u"", true};
        records().entries.push_back(Entry{s->serial, std::move(record), nullptr, s});
    }
    const HWND focusBefore = GetFocus();
    HWND window =
        buildDialog(dialog->hwndOwner, dialog->lpstrTitle ? dialog->lpstrTitle : u"Open", s);
    if (!window) {
        auto lock = lockState();
        if (Entry* e = entryOf(s->serial)) e->record.open = false;
        return failWith(CDERR_INITIALIZATION);
    }
    openFolder(window, s, deviceSpelling(initial));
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
    if (!state) return false;
    // The names of the folder the dialog shows at this moment.
    const std::u16string path = gui::fileOfAnswer(gui::shownBy(*state), answer);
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
