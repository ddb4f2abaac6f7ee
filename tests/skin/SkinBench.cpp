// Skin start-up as the programs do it: SetSkinFolder on a fresh engine (which reads "Controls"),
// one lookup of every name the windows use and one miss. Also the XML parse alone of the
// documents that were read, and the cost of each further miss (every miss looks on disk).
//   skin_bench.exe <skin folder> [rounds]
#include "BenchClock.h"
#include "SkinEngine.h"
#include "SkinNames.h"
#include "UnitInit.h"
#include <algorithm>
#include <cstdio>
#include <vector>


int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: skin_bench <skin folder> [rounds]\n");
        return 2;
    }
    const String folder = argv[1];
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 50;
    InitializeUnits();
    // The first screen device context of a process connects Wine to the display (about a second);
    // the programs have their windows up long before the skin loads.
    ScreenPixelsPerInch();

    std::vector<double> startup, parse, misses;
    int resolved = 0, documents = 0, items = 0;
    std::vector<String> files;
    for (int r = 0; r < rounds; ++r) {
        TOwned<TFSSkinEngine> engine(Create<TFSSkinEngine>(nullptr));
        const double t0 = BenchNowMs();
        engine->SetSkinFolder(folder);
        int found = 0;
        for (const TWindowSkinName &n : kWindowSkinNames) found += engine->FindItem(n.Name) != nullptr;
        for (const wchar_t *name : kConstructionDefaultNames) found += engine->FindItem(name) != nullptr;
        const bool missed = engine->FindItem(L"False") == nullptr;
        const double t1 = BenchNowMs();
        for (const wchar_t *name : kDeliberateMissNames) engine->FindItem(name);
        for (const wchar_t *name : kFormNames) engine->FindItem(name);
        const double t2 = BenchNowMs();
        startup.push_back(t1 - t0);
        misses.push_back((t2 - t1) / (double)(std::size(kDeliberateMissNames) + std::size(kFormNames)));
        if (!missed) std::fprintf(stderr, "the miss \"False\" resolved\n");
        resolved = found;
        documents = (int)engine->Files.size();
        items = engine->Items.Count();
        files.clear();
        auto *reader = static_cast<TFSFileSkinReader *>(engine->Reader());
        for (const auto &f : engine->Files) files.push_back(reader->ResolvePath(f->FileName + L".xml"));
    }
    for (int r = 0; r < rounds; ++r) {
        const double t0 = BenchNowMs();
        for (const String &f : files) CreateXMLDocFromFile(f);
        parse.push_back(BenchNowMs() - t0);
    }
    const int names = (int)(std::size(kWindowSkinNames) + std::size(kConstructionDefaultNames));
    std::printf("skin start-up (SetSkinFolder + %d lookups + 1 miss): first %.3f ms, median %.3f ms, best %.3f ms over %d rounds\n",
                names, startup.front(), BenchMedian(startup), *std::min_element(startup.begin(), startup.end()), rounds);
    std::printf("  %d documents, %d items, %d of %d names resolved\n", documents, items, resolved, names);
    std::printf("  XML parse alone of those documents: median %.3f ms\n", BenchMedian(parse));
    std::printf("  each further miss (reads the folder): median %.3f ms\n", BenchMedian(misses));
    std::printf("ours_ms=%.4f parse_ms=%.4f\n", BenchMedian(startup), BenchMedian(parse));
    FinalizeUnits();
    return resolved == names ? 0 : 1;
}
