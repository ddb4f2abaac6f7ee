// Benchmark (not a test): the file list as the main window sets it up (six callback columns, a
// progress column) beside a bare system list view with the same six callback columns, on the
// same rows: adding inside an update, sorting, the first paint, page-downs with repaints, a
// progress update per row step, clearing, and the memory the rows take. Prints both and the ratio.
// Usage: listview_bench [rows...]   (default 200 10000)
#include "FSComCtrls.h"
#include "Forms.h"
#include "Seams.h"
#include "UnitInit.h"
#include <psapi.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs F once between two steady-clock readings and returns the elapsed time in milliseconds. For
// example, 1500 microseconds gives 1.5.
double Ms(const std::function<void()> &F)
{
    const auto t = Clock::now();
    F();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Returns the process's private commit in bytes. Each run takes one reading before adding the rows
// and one after, and reports the difference.
size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    // The extended counters are passed through the base-type pointer with the extended size, so
    // that PrivateUsage is filled in as well.
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&pmc), sizeof(pmc));
    // Wine leaves PrivateUsage at 0; the commit charge counts the same.
    return pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
}

// Handles every queued message without waiting. Creation, showing and destruction messages are
// then out of the way before the next timing or memory reading.
void PumpAll()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Both lists use these, and index c is column c in each array.
const wchar_t *const kCaptions[] = {L"No.", L"File name", L"Pages", L"Size", L"Output", L"Status"};
const int kWidths[] = {40, 180, 70, 70, 110, 120};

// ---- The bare system list ----
struct TBareRow {
    // One string per column, indexed by sub-item. The bare list's display callback hands these out
    // on request.
    std::wstring Text[6];
};
std::vector<TBareRow> *gBareRows = nullptr;

// Window procedure of the bare host. It answers the child list's LVN_GETDISPINFOW by copying the
// asked column's string from the row that the item's lParam points to, cut to cchTextMax by
// lstrcpynW. Every other message goes to DefWindowProcW.
LRESULT CALLBACK BareParent(HWND W, UINT M, WPARAM Wp, LPARAM Lp)
{
    if (M == WM_NOTIFY) {
        auto *h = reinterpret_cast<NMHDR *>(Lp);
        if (h->code == LVN_GETDISPINFOW) {
            auto *di = reinterpret_cast<NMLVDISPINFOW *>(Lp);
            auto *row = reinterpret_cast<TBareRow *>(di->item.lParam);
            // Text is given only when the request asks for text, names a row, and names a column
            // from 0 to 5. Otherwise the buffer is left as the list passed it.
            if (row && (di->item.mask & LVIF_TEXT) && di->item.iSubItem >= 0 && di->item.iSubItem < 6)
                lstrcpynW(di->item.pszText, row->Text[di->item.iSubItem].c_str(), di->item.cchTextMax);
            return 0;
        }
    }
    return DefWindowProcW(W, M, Wp, Lp);
}

// One run's results: each phase in milliseconds, and MB as the private-memory growth while adding,
// in megabytes.
struct TResult {
    double Add = 0, Sort = 0, Paint = 0, PageDowns = 0, Progress = 0, Clear = 0;
    double MB = 0;
};

// Sends N Page Down press/release pairs straight to the list and paints after each one, so every
// step includes drawing the new page. With N = 50 that is 100 key messages and 50 synchronous
// paints.
void PageDowns(HWND List, int N)
{
    for (int i = 0; i < N; ++i) {
        SendMessageW(List, WM_KEYDOWN, VK_NEXT, 0);
        SendMessageW(List, WM_KEYUP, VK_NEXT, 0);
        UpdateWindow(List);
    }
}

TResult RunBare(int Rows, int Pages)
{
    // The class is registered only on the first call, because a second registration under the same
    // name would fail for every later row count.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BareParent;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BareListHost";
        RegisterClassW(&wc);
        registered = true;
    }
    TResult r;
    // Same sizes as the form in RunOurs (660x320 host, 640x280 list), so both lists show the same
    // number of rows per page.
    HWND host = CreateWindowW(L"BareListHost", L"bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 660, 320, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND lv = CreateWindowW(WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 640, 280,
                            host, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<wchar_t *>(kCaptions[c]);
        col.cx = kWidths[c];
        SendMessageW(lv, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    // Creation and first-show messages are handled here, before the memory reading and the
    // timings.
    PumpAll();
    const size_t before = PrivateBytes();
    // The vector is sized once and never grows. The row addresses stored as lParam therefore stay
    // valid until the function returns, which is after the host window is destroyed.
    std::vector<TBareRow> rows(static_cast<size_t>(Rows));
    gBareRows = &rows;
    r.Add = Ms([&] {
        // Redraw stays off for the whole add, which matches the BeginUpdate/EndUpdate pair in
        // RunOurs.
        SendMessageW(lv, WM_SETREDRAW, FALSE, 0);
        for (int i = 0; i < Rows; ++i) {
            TBareRow &row = rows[size_t(i)];
            row.Text[0] = std::to_wstring(i + 1);
            // The numbers count down (with 200 rows, row 0 is report200.pdf), so the name sort has
            // to reorder the rows.
            row.Text[1] = L"report" + std::to_wstring(Rows - i) + L".pdf";
            row.Text[2] = L"All";
            row.Text[3] = L"1.2 MB";
            row.Text[4] = L"Word";
            row.Text[5] = L"";
            LVITEMW it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            // LPSTR_TEXTCALLBACKW makes the list ask the parent for each text at display time, so
            // the list holds no string copies. Sub-items 1 to 5 are set the same way below.
            it.pszText = LPSTR_TEXTCALLBACKW;
            it.lParam = reinterpret_cast<LPARAM>(&row);
            SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
            for (int c = 1; c < 6; ++c) {
                LVITEMW s{};
                s.iSubItem = c;
                s.pszText = LPSTR_TEXTCALLBACKW;
                SendMessageW(lv, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&s));
            }
        }
        SendMessageW(lv, WM_SETREDRAW, TRUE, 0);
    });
    // Covers both the row strings and the list's own item storage. The byte difference is divided
    // by 1048576 to give megabytes.
    r.MB = double(PrivateBytes() - before) / 1048576.0;
    r.Sort = Ms([&] {
        // LVM_SORTITEMS hands each item's lParam to the comparison, which here is the TBareRow
        // pointer. The unary plus turns the captureless lambda into a plain function pointer that
        // fits in an LPARAM.
        SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+[](LPARAM A, LPARAM B, LPARAM) -> int {
                         return lstrcmpW(reinterpret_cast<TBareRow *>(A)->Text[1].c_str(),
                                         reinterpret_cast<TBareRow *>(B)->Text[1].c_str());
                     }));
    });
    // Invalidating the whole client area with erase and then calling UpdateWindow forces one
    // complete, synchronous paint.
    r.Paint = Ms([&] {
        InvalidateRect(lv, nullptr, TRUE);
        UpdateWindow(lv);
    });
    r.PageDowns = Ms([&] { PageDowns(lv, Pages); });
    r.Progress = Ms([&] {
        // 101 steps, from 0 to 100. LVM_REDRAWITEMS with range 0..0 invalidates only row 0, and
        // UpdateWindow paints it before the next value is written.
        for (int p = 0; p <= 100; ++p) {
            rows[0].Text[5] = std::to_wstring(p);
            SendMessageW(lv, LVM_REDRAWITEMS, 0, 0);
            UpdateWindow(lv);
        }
    });
    r.Clear = Ms([&] { SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0); });
    // The host and its list are destroyed while the rows vector is still alive, so any callback
    // during destruction still finds valid rows.
    DestroyWindow(host);
    gBareRows = nullptr;
    PumpAll();
    return r;
}

// Comparison handler for AlphaSort. It orders rows by their first sub-item (the File name column)
// with lstrcmpW, the same order the bare list's callback uses.
struct TByFileName : TObject {
    void Compare(TObject *, TFSListItem *A, TFSListItem *B, int, int &C)
    {
        C = lstrcmpW(A->SubItems()->Strings(0).c_str(), B->SubItems()->Strings(0).c_str());
    }
};

// Runs the same phases on TFSListView, set up as the main window does. The progress column is 5,
// which is sub-item index 4.
TResult RunOurs(int Rows, int Pages)
{
    TResult r;
    TForm *form = CreateNew<TForm>(nullptr);
    form->SetBounds(20, 20, 660, 320);
    TFSListView *lv = Create<TFSListView>(form);
    lv->SetBounds(0, 0, 640, 280);
    lv->SetViewStyle(vsReport);
    lv->SetRowSelect(true);
    lv->SetGridLines(true);
    lv->SetRowLines(true);
    lv->SetShowSortMark(true);
    lv->SetProgressSkin(L"ProgressBar");
    lv->SetProgressColumn(5);
    lv->SetParent(form);
    for (int c = 0; c < 6; ++c) {
        TFSListColumn *col = lv->Columns()->Add();
        col->SetCaption(kCaptions[c]);
        col->SetWidth(kWidths[c]);
    }
    form->Show();
    PumpAll();
    const size_t before = PrivateBytes();
    r.Add = Ms([&] {
        lv->Items()->BeginUpdate();
        for (int i = 0; i < Rows; ++i) {
            TFSListItem *row = lv->Items()->Add();
            row->SetCaption(IntToStr(i + 1));
            // Sub-items 0 to 4 fill columns 1 to 5. The empty last one is the Status cell that the
            // progress phase writes.
            row->SubItems()->Add(L"report" + IntToStr(Rows - i) + L".pdf");
            row->SubItems()->Add(L"All");
            row->SubItems()->Add(L"1.2 MB");
            row->SubItems()->Add(L"Word");
            row->SubItems()->Add(L"");
        }
        lv->Items()->EndUpdate();
    });
    r.MB = double(PrivateBytes() - before) / 1048576.0;
    // The handler object lives on this stack frame until return, and OnCompare keeps a pointer to
    // it. It is attached after the memory reading, so it is not counted.
    TByFileName byName;
    lv->OnCompare = TLVCompareEvent(&byName, &TByFileName::Compare);
    r.Sort = Ms([&] { lv->AlphaSort(); });
    r.Paint = Ms([&] {
        InvalidateRect(lv->Handle(), nullptr, TRUE);
        UpdateWindow(lv->Handle());
    });
    r.PageDowns = Ms([&] { PageDowns(lv->Handle(), Pages); });
    r.Progress = Ms([&] {
        // After the sort, row 0 is whichever item sorted first. Unlike the bare run, no redraw
        // message is sent here; UpdateWindow paints whatever SetString invalidated.
        TFSListItem *row = lv->Items()->Items(0);
        for (int p = 0; p <= 100; ++p) {
            row->SubItems()->SetString(4, IntToStr(p));
            UpdateWindow(lv->Handle());
        }
    });
    r.Clear = Ms([&] { lv->Items()->Clear(); });
    // The list was created with the form as owner, so freeing the form also frees the list and its
    // items.
    form->Free();
    PumpAll();
    return r;
}

// Where adding spends its time: the rows alone, then their captions, then their sub-items (all
// inside one update), on the same setup as RunOurs.
void RunOursSplit(int Rows)
{
    TForm *form = CreateNew<TForm>(nullptr);
    form->SetBounds(20, 20, 660, 320);
    TFSListView *lv = Create<TFSListView>(form);
    lv->SetBounds(0, 0, 640, 280);
    lv->SetViewStyle(vsReport);
    lv->SetRowSelect(true);
    lv->SetParent(form);
    for (int c = 0; c < 6; ++c) {
        TFSListColumn *col = lv->Columns()->Add();
        col->SetCaption(kCaptions[c]);
        col->SetWidth(kWidths[c]);
    }
    form->Show();
    PumpAll();
    // Keeps the item pointers from the add phase, so the caption and sub-item phases can reach
    // each row directly.
    std::vector<TFSListItem *> rows(static_cast<size_t>(Rows));
    // One update spans the raw, allocation, add, caption and sub-item phases. EndUpdate is timed
    // on its own further down.
    lv->Items()->BeginUpdate();
    // Inserts bare items straight into the window, bypassing Items(), as the floor cost of the
    // window alone. They are deleted right after, so the timed Add phase starts from an empty
    // list.
    const double raw = Ms([&] {
        for (int i = 0; i < Rows; ++i) {
            LVITEMW it{};
            it.mask = LVIF_PARAM;
            it.iItem = i;
            SendMessageW(lv->Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        }
    });
    SendMessageW(lv->Handle(), LVM_DELETEALLITEMS, 0, 0);
    // Row objects created without a list and then deleted, which isolates their allocation cost.
    std::vector<TFSListItem *> loose(static_cast<size_t>(Rows));
    const double alloc = Ms([&] {
        for (int i = 0; i < Rows; ++i) loose[size_t(i)] = new TFSListItem(nullptr);
    });
    for (TFSListItem *r : loose) delete r;
    std::printf("  raw window inserts %.1f, row objects %.1f\n", raw, alloc);
    const double add = Ms([&] {
        for (int i = 0; i < Rows; ++i) rows[size_t(i)] = lv->Items()->Add();
    });
    const double captions = Ms([&] {
        for (int i = 0; i < Rows; ++i) rows[size_t(i)]->SetCaption(IntToStr(i + 1));
    });
    const double subs = Ms([&] {
        for (int i = 0; i < Rows; ++i) {
            TFSListItem *row = rows[size_t(i)];
            row->SubItems()->Add(L"report" + IntToStr(Rows - i) + L".pdf");
            row->SubItems()->Add(L"All");
        }
    });
    const double end = Ms([&] { lv->Items()->EndUpdate(); });
    // Sets the captions again after EndUpdate, which shows what a caption change costs while
    // drawing is enabled.
    const double recaption = Ms([&] {
        for (int i = 0; i < Rows; ++i) rows[size_t(i)]->SetCaption(IntToStr(i + 2));
    });
    // One cheap message per row, as a baseline for the per-message overhead.
    const double sends = Ms([&] {
        for (int i = 0; i < Rows; ++i) SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0);
    });
    std::printf("  add split (ours, ms): rows %.1f, captions %.1f, 2 sub-items %.1f, end update %.1f; "
                "captions again outside an update %.1f; one message per row %.1f\n",
                add, captions, subs, end, recaption, sends);
    form->Free();
    PumpAll();
}

void Print(const char *Name, double Bare, double Ours)
{
    // The ratio is ours over bare, and 0 when the bare time is 0, so there is no division by zero.
    // For example, bare 2.0 and ours 3.0 give 1.50.
    std::printf("  %-26s bare %10.1f   ours %10.1f   ratio %5.2f\n", Name, Bare, Ours, Bare > 0 ? Ours / Bare : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    InitializeUnits();
    // List-view classes are registered before any list window is created.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    std::vector<int> sizes;
    // atoi gives 0 for text that is not a number, which produces a run with zero rows.
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {200, 10000};
    for (int n : sizes) {
        // Fixed at 50, the count named in the printed label.
        const int pages = 50;
        // The bare list is always measured first, then ours, with the same row count.
        const TResult bare = RunBare(n, pages);
        const TResult ours = RunOurs(n, pages);
        std::printf("%d rows (ms; memory MB)\n", n);
        Print("add (redraw off)", bare.Add, ours.Add);
        Print("sort by file name", bare.Sort, ours.Sort);
        Print("first paint", bare.Paint, ours.Paint);
        Print("50 page-downs + repaint", bare.PageDowns, ours.PageDowns);
        Print("101 progress updates", bare.Progress, ours.Progress);
        Print("clear", bare.Clear, ours.Clear);
        Print("memory of the rows", bare.MB, ours.MB);
        // The split breakdown prints its own lines below the comparison table for the same row
        // count.
        RunOursSplit(n);
        std::fflush(stdout);
    }
    FinalizeUnits();
    return 0;
}
