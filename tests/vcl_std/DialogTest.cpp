// The Open dialog and the folder dialog through their seams (what they hand to the system, the
// grown name buffer, the start folder) and, once each, for real: closed with Esc.
#include "Dialogs.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;

namespace {

// Replaces GetOpenFileNameHook for its lifetime and records what the dialog hands over on each
// call: the buffer size, filter, default extension, start folder and flags. It then defers to
// Answer, which each test sets. The destructor puts back the previous hook.
struct TOpenSeam {
    std::function<bool(OPENFILENAMEW &, DWORD &)> Old = GetOpenFileNameHook;
    std::vector<DWORD> Sizes;
    std::function<bool(OPENFILENAMEW &, DWORD &)> Answer;
    String Filter, DefExt, InitialDir;
    DWORD Flags = 0;
    TOpenSeam()
    {
        GetOpenFileNameHook = [this](OPENFILENAMEW &o, DWORD &e) {
            // One entry per call, so Sizes shows how the buffer grows from the first call to the
            // retry.
            Sizes.push_back(o.nMaxFile);
            const wchar_t *f = o.lpstrFilter;
            Filter.clear();
            while (f && *f) {   // up to the double NUL
                Filter.append(f);
                Filter.push_back(L'|');
                // Each filter part is NUL-terminated. The loop stops at the empty string that
                // closes the list and joins the parts with '|', so a filter of "Name|*.pdf"
                // arrives as "Name|*.pdf|".
                f += wcslen(f) + 1;
            }
            DefExt = o.lpstrDefExt ? o.lpstrDefExt : L"";
            InitialDir = o.lpstrInitialDir ? o.lpstrInitialDir : L"";
            Flags = o.Flags;
            // Answer must be set before the dialog runs; calling an empty std::function throws
            // std::bad_function_call.
            return Answer(o, e);
        };
    }
    ~TOpenSeam() { GetOpenFileNameHook = Old; }
};

// Writes NUL-separated names (and the closing NUL) into the dialog's buffer.
void Answer(OPENFILENAMEW &o, const std::vector<String> &Parts)
{
    // For a multi-select result the first part is the folder and the rest are names inside it; a
    // single part is one full path. There is no bounds check, so the buffer must hold every part,
    // one NUL after each, and the closing NUL.
    size_t at = 0;
    for (const String &p : Parts) {
        std::copy(p.begin(), p.end(), o.lpstrFile + at);
        at += p.size();
        o.lpstrFile[at++] = 0;
    }
    o.lpstrFile[at] = 0;
}

String TempFolder()
{
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    String s = buf;
    // The trailing backslash is dropped so the result compares equal to the folder the dialog
    // callback selects.
    if (!s.empty() && s.back() == L'\\') s.pop_back();
    return s;
}

// A hidden window that keeps the folder the dialog callback selects.
struct TSelectionSink {
    // Stands in for the folder dialog's window. When wParam is nonzero, lParam is a path string,
    // and Proc keeps it from BFFM_SETSELECTIONW; every message still goes on to DefWindowProcW.
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == BFFM_SETSELECTIONW && wp) Selected() = reinterpret_cast<const wchar_t *>(lp);
        return DefWindowProcW(w, m, wp, lp);
    }
    static String &Selected()
    {
        // A function-local static, so the static Proc can reach it without finding an object from
        // the window; each sink clears it when constructed.
        static String s;
        return s;
    }
    TSelectionSink()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TSelectionSink";
        // A second sink's registration fails because the class already exists, and CreateWindowW
        // then uses the class from the first registration.
        RegisterClassW(&wc);
        Wnd = CreateWindowW(L"TSelectionSink", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
        Selected().clear();
    }
    ~TSelectionSink() { DestroyWindow(Wnd); }
    HWND Wnd;
};

} // namespace

TEST(OpenDialog, HandsOverFilterAndOptionsAndGrowsTheBufferFor200LongPaths)
{
    TOpenSeam seam;
    // The folder is 123 characters, and each name is 3 digits, a space, 130 letters and ".pdf",
    // which makes 138. The whole answer needs 124 + 200 × 139 + 1 = 27,925 characters. That fits
    // the first buffer, so the first call's failure comes only from the seam.
    const String folder = L"C:\\" + String(120, L'd');
    std::vector<String> parts{folder};
    // substr(1) drops the leading 1 of 1000..1199, so the names run from "000 ..." to "199 ...".
    for (int i = 0; i < 200; ++i) parts.push_back(IntToStr(1000 + i).substr(1) + L" " + String(130, L'n') + L".pdf");
    int calls = 0;
    seam.Answer = [&](OPENFILENAMEW &o, DWORD &e) {
        if (++calls == 1) {
            // The system found the buffer too small and says how many characters it needs.
            *reinterpret_cast<WORD *>(o.lpstrFile) = 0xFFFF;
            e = FNERR_BUFFERTOOSMALL;
            return false;
        }
        Answer(o, parts);
        return true;
    };
    TOwned<TOpenDialog> dlg(Create<TOpenDialog>(nullptr));
    dlg->SetFilter(L"Adobe PDF Files (*.pdf)|*.pdf");
    dlg->SetDefaultExt(L".pdf");
    dlg->SetInitialDir(L"C:\\Sample");
    dlg->SetOptions(dlg->Options() + TOpenOptions{ofAllowMultiSelect});
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(seam.Filter, L"Adobe PDF Files (*.pdf)|*.pdf|");
    // The leading dot of the default extension is removed before it is handed to the system.
    EXPECT_EQ(seam.DefExt, L"pdf");
    EXPECT_EQ(seam.InitialDir, L"C:\\Sample");
    EXPECT_TRUE(seam.Flags & OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(seam.Flags & OFN_EXPLORER);
    EXPECT_TRUE(seam.Flags & OFN_HIDEREADONLY);
    ASSERT_EQ(seam.Sizes.size(), 2u);
    // 200 × (MAX_PATH + 1) = 200 × 261 = 52,200 characters.
    EXPECT_GE(seam.Sizes[0], DWORD(200 * (MAX_PATH + 1))) << "200 long paths fit from the start";
    EXPECT_GE(seam.Sizes[1], DWORD(0xFFFF + 2));
    ASSERT_EQ(dlg->Files()->Count(), 200);
    // Multi-select names come back as folder + "\" + name; parts[1] is the first name and
    // parts[200] the last.
    EXPECT_EQ(dlg->Files()->Strings(199), folder + L"\\" + parts[200]);
    EXPECT_EQ(dlg->FileName(), folder + L"\\" + parts[1]);

    // One name is a full path; a cancel changes nothing.
    seam.Answer = [](OPENFILENAMEW &o, DWORD &e) {
        Answer(o, {L"C:\\one\\file.pdf"});
        e = 0;
        return true;
    };
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(dlg->Files()->Count(), 1);
    EXPECT_EQ(dlg->FileName(), L"C:\\one\\file.pdf");
    seam.Answer = [](OPENFILENAMEW &, DWORD &e) {
        e = 0;
        return false;
    };
    EXPECT_FALSE(dlg->Execute());
    // The cancelled call leaves FileName as the previous run set it.
    EXPECT_EQ(dlg->FileName(), L"C:\\one\\file.pdf");
}

TEST(SelectDirectory, StartsInAnExistingFolderWithTheAskedButtons)
{
    // The hook is swapped in and put back around each SelectDirectory call; old holds the one
    // installed before.
    const std::function<PIDLIST_ABSOLUTE(BROWSEINFOW &)> old = BrowseForFolderHook;
    TSelectionSink sink;
    const String start = TempFolder();
    String title;
    UINT flags = 0;
    BrowseForFolderHook = [&](BROWSEINFOW &bi) -> PIDLIST_ABSOLUTE {
        title = bi.lpszTitle;
        flags = bi.ulFlags;
        // Calling the callback with BFFM_INITIALIZED and the sink window lets the code under test
        // send its start folder to the sink, as it would to the real dialog.
        if (bi.lpfn) bi.lpfn(sink.Wnd, BFFM_INITIALIZED, 0, bi.lParam);
        // SelectDirectory turns the returned ID list back into a path, so dir becomes C:\windows.
        return ILCreateFromPathW(L"C:\\windows");
    };
    String dir = start;
    // sdNewUI gives BIF_NEWDIALOGSTYLE, and sdNewFolder keeps the new-folder button, meaning
    // BIF_NONEWFOLDERBUTTON is absent.
    EXPECT_TRUE(SelectDirectory(L"Choose the output folder", L"", dir, {sdNewUI, sdNewFolder}));
    BrowseForFolderHook = old;
    EXPECT_EQ(title, L"Choose the output folder");
    EXPECT_TRUE(flags & BIF_NEWDIALOGSTYLE);
    EXPECT_FALSE(flags & BIF_NONEWFOLDERBUTTON);
    EXPECT_TRUE(flags & BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(TSelectionSink::Selected(), start);
    EXPECT_TRUE(SameText(dir, L"C:\\windows")) << dir;

    // Without the new-folder option the button goes; a folder that does not exist is not selected.
    TSelectionSink::Selected().clear();
    BrowseForFolderHook = [&](BROWSEINFOW &bi) -> PIDLIST_ABSOLUTE {
        flags = bi.ulFlags;
        if (bi.lpfn) bi.lpfn(sink.Wnd, BFFM_INITIALIZED, 0, bi.lParam);
        // A null ID list is a cancel: SelectDirectory returns false and leaves dir unchanged.
        return nullptr;
    };
    dir = L"C:\\no such folder here";
    EXPECT_FALSE(SelectDirectory(L"x", L"", dir));
    BrowseForFolderHook = old;
    EXPECT_TRUE(flags & BIF_NONEWFOLDERBUTTON);
    EXPECT_TRUE(TSelectionSink::Selected().empty());
    EXPECT_EQ(dir, L"C:\\no such folder here");
}

TEST(CommonDialogs, TheRealDialogsCloseWithEsc)
{
    TForm *form = MakeHost();
    ASSERT_TRUE(demo::ShowAndSettle(form));
    {
        TOwned<TOpenDialog> dlg(Create<TOpenDialog>(nullptr));
        dlg->SetFilter(L"Adobe PDF Files (*.pdf)|*.pdf");
        // #32770 is the class name of system dialog windows. The closer is expected to find such a
        // window and close it with Esc, so Execute returns false as for a cancel.
        TEscCloser closer(L"#32770");
        EXPECT_FALSE(dlg->Execute(form->Handle()));
        EXPECT_TRUE(closer.Found());
    }
    {
        String dir = TempFolder();
        TEscCloser closer(L"#32770");
        EXPECT_FALSE(SelectDirectory(L"Folder", L"", dir, {sdNewUI, sdNewFolder}, form));
        EXPECT_TRUE(closer.Found());
    }
    form->Free();
}
