// Adding 200 rows (the program's most) to a list view whose bars are skinned, beside the same list
// view painted by the system: time per 200 rows and bar repaints. The system's run comes first,
// before anything installs the hooks; then skinned and system runs alternate with the hooks in.
//   ncscroll_bench.exe [rounds] [detour]
#include "BenchClock.h"
#include "NCTestUtil.h"
#include "Themes.h"
#include "UnitInit.h"
#include <cstdio>
#include <cstring>

using namespace nctest;

namespace {

double AddRows(TListViewControl *List)
{
    SendMessageW(List->Handle(), LVM_DELETEALLITEMS, 0, 0);
    UpdateWindow(List->Handle());
    wintest::Pump();
    const double t0 = BenchNowMs();
    List->AddRows(200);
    UpdateWindow(List->Handle());
    return BenchNowMs() - t0;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool detour = argc > 2 && std::strcmp(argv[2], "detour") == 0;
    InitializeUnits();
    if (detour) SetThemesEnabledOverride(0);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    StartSkins();
    {
        THost host(840, 330);
        auto *plain = host.Add<TListViewControl>(10, 10, 400, 300);
        auto *skinned = host.Add<TListViewControl>(430, 10, 400, 300);
        plain->AttachBars = false;
        skinned->AttachBars = false;
        if (!host.Show()) std::fprintf(stderr, "the form did not show\n");

        std::vector<double> before, system, ours;
        for (int r = 0; r < rounds; ++r) before.push_back(AddRows(plain));
        if (HooksInstalled) std::fprintf(stderr, "hooks were installed too early\n");

        skinned->Bars->AttachToControl(skinned, true);
        int repaints = 0;
        for (int r = 0; r < rounds; ++r) {
            const int n0 = skinned->Bars->RepaintCount;
            ours.push_back(AddRows(skinned));
            repaints = skinned->Bars->RepaintCount - n0;
            system.push_back(AddRows(plain));
        }
        const double a = BenchMedian(before), b = BenchMedian(ours), c = BenchMedian(system);
        std::printf("hooks: %s, %d rounds of 200 rows\n", HookMode == 0 ? "import tables" : HookMode == 1 ? "inline detours" : "none",
                    rounds);
        std::printf("system bars, no hooks:        %8.2f ms per 200 rows\n", a);
        std::printf("system bars, hooks installed: %8.2f ms per 200 rows\n", c);
        std::printf("skinned bars:                 %8.2f ms per 200 rows, %d bar repaints\n", b, repaints);
        std::printf("ratio skinned / system (no hooks): %.2f\n", a > 0 ? b / a : 0.0);
        std::printf("ratio system with / without hooks: %.2f\n", a > 0 ? c / a : 0.0);
    }
    StopSkins();
    FinalizeUnits();
    return 0;
}
