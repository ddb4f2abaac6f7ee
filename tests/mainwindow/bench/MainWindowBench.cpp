// Paperlark's main window against its own driver on one batch: time to add the files, time from
// Convert to "sFinished" in the real window, and the same batch through the driver alone.
// Usage: mainwindow_bench <folder of PDFs> <scratch output folder>
//        mainwindow_bench add <folder of PDFs> [rounds]
// The second form adds the folder's files through the Open dialog (its seam answers at once) on an
// emptied list, several rounds: time from the dialog's return to the painted list, then the two
// parts of it apart (the driver's file checks alone, the list's rows alone). The folder's
// "expected.txt" (name and page count, or "locked", per line) is checked against the rows.
#include "AppLink.h"
#include "Dialogs.h"
#include "MainForm.h"
#include "PaperlarkBody.h"
#include "PdfUtils.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "UnitInit.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

double Ms(std::chrono::steady_clock::time_point Since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Since).count();
}

String Native(String P)
{
    for (auto &c : P)
        if (c == L'/') c = L'\\';
    return P;
}

// Pumps until Done holds (bounded: ten minutes).
bool PumpUntil(const std::function<bool()> &Done)
{
    auto start = std::chrono::steady_clock::now();
    while (!Done()) {
        if (Ms(start) > 600000) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    return true;
}

bool gDriverDone = false;

LRESULT CALLBACK SinkProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP)
{
    if (Msg == WM_CONVERT_DONE && LP > 0) gDriverDone = true;
    return DefWindowProcW(W, Msg, WP, LP);
}

// A bare window for the driver's messages.
HWND MakeSink()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = SinkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PaperlarkBenchSink";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void StartUp()
{
    LinkTranslator();
    InitializeUnits();
    SetSkinAnimationsEnabled(false);
    SkinEngine->SetSkinFolder(IncludeSlash(Native(L"" SKIN_DIR)));
    TConvert::EngineFolder = IncludeSlash(Native(L"" ENGINE_DIR));
    Application->SetTitle(L"Paperlark");
}

TStringList *PdfNames(const String &In)
{
    auto *names = new TStringList;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((In + L"*.pdf").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do names->Add(In + fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    names->Sort();
    return names;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int AddBench(const String &In, int Rounds)
{
    StartUp();
    int boxes = 0;
    MessageBoxHook = [&](HWND, const String &, const String &, unsigned Flags) {
        ++boxes;
        unsigned b = Flags & 0xF;
        return b == MB_YESNO || b == MB_YESNOCANCEL ? IDYES : IDOK;
    };
    ProductConfig->SupportUpdate = false;
    std::unique_ptr<TStringList> names(PdfNames(In));

    // name -> page count text, "locked" for a file that needs an open password
    std::map<String, std::string> expected;
    {
        std::ifstream f(std::filesystem::path(ExcludeTrailingPathDelimiter(In) + L"\\expected.txt"));
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string name, pages;
            if (ls >> name >> pages) expected[String(name.begin(), name.end())] = pages;
        }
    }

    // The dialog's answer: the folder, then the names, as the system's dialog gives them.
    std::chrono::steady_clock::time_point closed;
    GetOpenFileNameHook = [&](OPENFILENAMEW &Ofn, DWORD &Error) {
        String buf = ExcludeTrailingPathDelimiter(In);
        buf += L'\0';
        for (int i = 0; i < names->Count(); ++i) {
            buf += ExtractFileName(names->Strings(i));
            buf += L'\0';
        }
        buf += L'\0';
        if (buf.size() > Ofn.nMaxFile) {
            *reinterpret_cast<WORD *>(Ofn.lpstrFile) = WORD(std::min<size_t>(buf.size(), 0xFFFF));
            Error = FNERR_BUFFERTOOSMALL;
            return false;
        }
        std::copy(buf.begin(), buf.end(), Ofn.lpstrFile);
        Error = 0;
        closed = std::chrono::steady_clock::now();
        return true;
    };

    auto *form = Create<TfrmMainEx>(Application);
    frmMainEx = form;
    form->Show();
    Application->ProcessMessages();

    std::vector<double> rounds;
    int wrong = 0, locked = 0;
    for (int r = 0; r < Rounds; ++r) {
        form->Project->Files()->Clear();
        form->RefreshFileList();
        Application->ProcessMessages();
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        form->AddFilesByDialog();
        // Filled: every row in and painted.
        Application->ProcessMessages();
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        rounds.push_back(Ms(closed));
        std::printf("round %d %.0f ms\n", r + 1, rounds.back());
        std::fflush(stdout);
    }

    // The rows against the expected page counts and lock states.
    TFSListItems *items = form->lstFiles->Items();
    String unknown = GetLangText(L"sUnknown");
    for (int i = 0; i < items->Count(); ++i) {
        TFSListItem *row = items->Items(i);
        TSubItems *sub = row->SubItems();
        if (sub->Count() < 3) {
            ++wrong;
            continue;
        }
        auto it = expected.find(sub->Strings(0));
        if (it == expected.end()) continue;
        bool isLocked = it->second == "locked";
        locked += isLocked;
        String want = isLocked ? unknown : String(it->second.begin(), it->second.end());
        if (sub->Strings(2) != want || sub->Strings(1).empty() || (isLocked && row->ImageIndex() != 0)) {
            ++wrong;
            std::printf("wrong row %ls: pages %ls, size %ls\n", sub->Strings(0).c_str(), sub->Strings(2).c_str(),
                        sub->Strings(1).c_str());
        }
    }

    // The parts apart: the driver's checks of the same files, then the rows of the filled list.
    std::vector<TFileInfo *> entries;
    auto *proj = Create<TPDFProj>(nullptr);
    for (int i = 0; i < names->Count() && i < MaxFileCount; ++i) {
        TFileInfo *e = proj->Files()->AddFileInfo();
        e->StoreSource(names->Strings(i));
        e->StorePageScore(L"All");
        entries.push_back(e);
    }
    auto t = std::chrono::steady_clock::now();
    for (TFileInfo *e : entries) form->Converter->CheckFile(e);
    double check = Ms(t);
    proj->Free();
    t = std::chrono::steady_clock::now();
    form->RefreshFileList();
    Application->ProcessMessages();
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    double rows = Ms(t);

    std::printf("files %d\nlocked %d\nwrong %d\nmessage_boxes %d\nadd_ms %.0f\nchecks_ms %.0f\nrows_ms %.0f\n",
                form->Project->FileCount(), locked, wrong, boxes, Median(rounds), check, rows);
    std::fflush(stdout);
    form->Project->Files()->Clear();
    form->Free();
    FinalizeUnits();
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 3 && String(argv[1]) == L"add") return AddBench(IncludeSlash(argv[2]), argc > 3 ? std::max(1, _wtoi(argv[3])) : 3);
    if (argc < 3) {
        std::fprintf(stderr, "usage: mainwindow_bench <folder of PDFs> <output folder>\n"
                             "       mainwindow_bench add <folder of PDFs> [rounds]\n");
        return 2;
    }
    String in = IncludeSlash(argv[1]), out = IncludeSlash(argv[2]);
    StartUp();
    int finished = 0;
    MessageBoxHook = [&](HWND, const String &Text, const String &, unsigned Flags) {
        if (Text == GetLangText(L"sFinished")) ++finished;
        unsigned b = Flags & 0xF;
        return b == MB_YESNO || b == MB_YESNOCANCEL ? IDYES : IDOK;
    };
    ProductConfig->CustomPath = true;
    ProductConfig->CustomDir = out + L"window\\";
    ForceDirectories(ProductConfig->CustomDir);
    ProductConfig->SupportUpdate = false;

    std::unique_ptr<TStringList> owned(PdfNames(in));
    TStringList &names = *owned;

    auto *form = Create<TfrmMainEx>(Application);
    frmMainEx = form;
    form->Show();
    Application->ProcessMessages();

    auto t = std::chrono::steady_clock::now();
    form->AddFiles(&names);
    double add = Ms(t);

    t = std::chrono::steady_clock::now();
    form->btnConvertClick(form->btnConvert);
    bool ok = PumpUntil([&] { return finished > 0; });
    double window = Ms(t);

    // The same batch through the driver alone, reporting to a bare window.
    auto *proj = Create<TPDFProj>(nullptr);
    HWND target = MakeSink();
    auto *drv = new TConvert(proj);
    drv->SetTargetWnd(target);
    String dir = out + L"driver\\";
    ForceDirectories(dir);
    for (int i = 0; i < names.Count(); ++i) {
        TFileInfo *e = proj->Files()->AddFileInfo();
        e->StoreSource(names.Strings(i));
        e->StorePageScore(L"All");
        drv->CheckFile(e);
    }
    // Naming the outputs is part of the window's Convert; here it is timed on its own.
    t = std::chrono::steady_clock::now();
    const String ext = proj->GetOutExtName();
    for (int i = 0; i < proj->FileCount(); ++i) {
        TFileInfo *e = proj->Files()->GetFileInfo(i);
        e->SetOutFileText(MakeOutputName(e->Source(), dir, ext, true));
    }
    double naming = Ms(t);
    t = std::chrono::steady_clock::now();
    bool started = drv->Start();
    bool ok2 = started && PumpUntil([&] { return gDriverDone; });
    double driver = Ms(t);
    drv->Free();
    DestroyWindow(target);
    proj->Free();

    std::printf("files %d\nadd_ms %.0f\nwindow_ms %.0f\ndriver_ms %.0f\ndriver_naming_ms %.0f\n",
                form->Project->FileCount(), add, window, driver, naming);
    std::fflush(stdout);
    form->Project->Files()->Clear();
    form->Free();
    FinalizeUnits();
    return ok && ok2 ? 0 : 1;
}
