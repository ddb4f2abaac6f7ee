// Paperlark's main window against its own driver on one batch: time to add the files, time from
// Convert to "sFinished" in the real window, and the same batch through the driver alone.
// Usage: mainwindow_bench <folder of PDFs> <scratch output folder>
#include "AppLink.h"
#include "MainForm.h"
#include "PaperlarkBody.h"
#include "PdfUtils.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "UnitInit.h"
#include <chrono>
#include <cstdio>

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

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mainwindow_bench <folder of PDFs> <output folder>\n");
        return 2;
    }
    String in = IncludeSlash(argv[1]), out = IncludeSlash(argv[2]);
    LinkTranslator();
    InitializeUnits();
    SetSkinAnimationsEnabled(false);
    SkinEngine->SetSkinFolder(IncludeSlash(Native(L"" SKIN_DIR)));
    TConvert::EngineFolder = IncludeSlash(Native(L"" ENGINE_DIR));
    Application->SetTitle(L"Paperlark");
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

    TStringList names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((in + L"*.pdf").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do names.Add(in + fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    names.Sort();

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
        e->SetOutFileText(MakeOutputName(e->Source(), dir, proj->GetOutExtName(), true));
    }
    t = std::chrono::steady_clock::now();
    bool started = drv->Start();
    bool ok2 = started && PumpUntil([&] { return gDriverDone; });
    double driver = Ms(t);
    drv->Free();
    DestroyWindow(target);
    proj->Free();

    std::printf("files %d\nadd_ms %.0f\nwindow_ms %.0f\ndriver_ms %.0f\n", form->Project->FileCount(), add, window,
                driver);
    std::fflush(stdout);
    form->Project->Files()->Clear();
    form->Free();
    FinalizeUnits();
    return ok && ok2 ? 0 : 1;
}
