// Times the engine's page counting and text conversion on PDF files given on the command line,
// and reports the process's peak memory:
//   EngineBench count|text|rtf|docx <out folder or -> file...
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>
#include "PageText.h"
#include "PdfDocument.h"

int wmain(int argc, wchar_t **argv)
{
    // At least a mode, an output target and one file are needed; otherwise the exit code is 2.
    if (argc < 4) {
        fwprintf(stderr, L"usage: EngineBench count|text|rtf|docx <out folder|-> file...\n");
        return 2;
    }
    std::wstring mode = argv[1], outDir = argv[2];
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    // t0 is taken before the loop, so the total covers loading, extraction and writing of every
    // file.
    QueryPerformanceCounter(&t0);
    long long pages = 0;
    int failed = 0;
    for (int i = 3; i < argc; ++i) {
        pdf::Document doc;
        pdf::Status st = doc.Load(argv[i]);
        // A file that fails to load or to read its pages counts as failed and adds no pages.
        if (st == pdf::Status::Ok) st = doc.LoadPages();
        if (st != pdf::Status::Ok) {
            fwprintf(stderr, L"%ls: cannot read (%d)\n", argv[i], int(st));
            ++failed;
            continue;
        }
        pages += doc.PageCount();
        // Count mode prints each file's page count and extracts nothing.
        if (mode == L"count") {
            wprintf(L"%ls\t%d\n", argv[i], doc.PageCount());
            continue;
        }
        std::wstring name = argv[i];
        size_t slash = name.find_last_of(L"\\/");
        // Only the file name is kept, extension included, so C:\in\a.pdf with mode text becomes
        // out\a.pdf.txt.
        name = name.substr(slash == std::wstring::npos ? 0 : slash + 1);
        OutputKind kind = mode == L"rtf" ? OutputKind::Rtf : mode == L"docx" ? OutputKind::Docx : OutputKind::Txt;
        std::wstring ext = mode == L"rtf" ? L".doc" : mode == L"docx" ? L".docx" : L".txt";
        // Pages go to the output as they are extracted, as in the engine.
        std::unique_ptr<OutputWriter> out;
        // With "-" as target pages are extracted but not written, so only extraction is timed.
        if (outDir != L"-") {
            out = OutputWriter::Open(kind, outDir + L"\\" + name + ext);
            if (!out) { ++failed; continue; }
        }
        for (int p = 0; p < doc.PageCount(); ++p) {
            PageText t;
            t.pageNumber = p + 1;
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            ExtractPageText(doc, p, t);
            QueryPerformanceCounter(&b);
            // Counter ticks become milliseconds; pages over 50 ms are listed only when
            // ENGINE_BENCH_SLOW is set.
            double ms = 1000.0 * double(b.QuadPart - a.QuadPart) / double(freq.QuadPart);
            if (ms > 50 && _wgetenv(L"ENGINE_BENCH_SLOW")) fwprintf(stderr, L"  page %d: %.1f ms\n", p + 1, ms);
            if (out) out->AddPage(t);
        }
        // A writer that fails to commit counts the file as failed.
        if (out && !out->Commit()) ++failed;
    }
    QueryPerformanceCounter(&t1);
    double secs = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    fwprintf(stderr, L"%ls: %lld pages in %.3f s\n", mode.c_str(), pages, secs);
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME counts 100 ns units, hence the division by 1e7; CPU time is user plus kernel.
    auto seconds = [](const FILETIME &f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7; };
    // One line on standard output for scripts; PEAKPRIVATE is the peak pagefile usage.
    wprintf(L"TIME %.6f PAGES %lld PEAKPRIVATE %llu PEAKWS %llu CPU %.6f FAULTS %lu\n", secs, pages, (unsigned long long)pmc.PeakPagefileUsage,
            (unsigned long long)pmc.PeakWorkingSetSize, seconds(user) + seconds(kernel), (unsigned long)pmc.PageFaultCount);
    // Exit code 1 when any file failed.
    return failed ? 1 : 0;
}
