// Downloads one URL into a file and prints the time and the peak memory.
// http_bench <url> <file> [plain|gzip|pool] [buffer size]
//   plain, gzip: DownloadToFile on one client, without or with Accept-Encoding
//   pool:        the installer's way, through the worker pool with a progress handler, the main
//                thread running the synchronised calls
#include "HTTPClient.h"
#include "HttpThreadPool.h"
#include <psapi.h>
#include <cstdio>

namespace {

class TPoolRun : public TObject {
public:
    bool Done = false, Ok = false;
    int Progress = 0;
    void Finished(TObject *, unsigned char Status, const String &)
    {
        Done = true;
        Ok = Status == 1;
    }
    void Advanced(TObject *, int64_t, int64_t) { ++Progress; }
};

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_bench <url> <file> [plain|gzip|pool] [buffer size]\n");
        return 2;
    }
    const bool pool = argc > 3 && wcscmp(argv[3], L"pool") == 0;
    THTTPClient client;
    client.AcceptEncoding = argc > 3 && wcscmp(argv[3], L"gzip") == 0;
    if (argc > 4) client.BufferSize = _wtoi(argv[4]);
    PROCESS_MEMORY_COUNTERS pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    const double before = pmc.PeakWorkingSetSize / 1048576.0;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    bool ok;
    int progress = -1;
    if (pool) {
        DeleteFileW(argv[2]);   // the pool's download is conditional on the file's times
        TPoolRun run;
        THttpGet::GetFile(argv[1], L"", &run, MakeMethod(&run, &TPoolRun::Finished),
                          MakeMethod(&run, &TPoolRun::Advanced), argv[2]);
        while (!run.Done) CheckSynchronize(100);
        ok = run.Ok;
        progress = run.Progress;
    } else {
        ok = DownloadToFile(&client, argv[1], L"", 0, 0, false, false, false, argv[2]);
    }
    QueryPerformanceCounter(&b);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    // Peak working set, and how much the download added to the program's own.
    std::printf("%s %.3f s peak %.1f MB (+%.1f)", ok ? "ok" : "failed", double(b.QuadPart - a.QuadPart) / f.QuadPart,
                pmc.PeakWorkingSetSize / 1048576.0, pmc.PeakWorkingSetSize / 1048576.0 - before);
    if (pool)
        std::printf(" progress calls %d\n", progress);
    else
        std::printf(" encoding %d\n", client.ContentEncoding());
    FreeHttpPool();
    return ok ? 0 : 1;
}
