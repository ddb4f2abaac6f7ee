// Downloads one URL into a file with the HTTP client and prints the time and the peak memory.
// http_bench <url> <file> [gzip|plain] [buffer size] [socket receive buffer size]
#include "HTTPClient.h"
#include <psapi.h>
#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_bench <url> <file> [gzip]\n");
        return 2;
    }
    THTTPClient client;
    client.AcceptEncoding = argc > 3 && wcscmp(argv[3], L"gzip") == 0;
    if (argc > 4) client.BufferSize = _wtoi(argv[4]);
    if (argc > 5) client.Connection->Socket->ReceiveBufferSize = _wtoi(argv[5]);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    bool ok = DownloadToFile(&client, argv[1], L"", 0, 0, false, false, false, argv[2]);
    QueryPerformanceCounter(&b);
    PROCESS_MEMORY_COUNTERS pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::printf("%s %.3f s peak %.1f MB encoding %d\n", ok ? "ok" : "failed", double(b.QuadPart - a.QuadPart) / f.QuadPart,
                pmc.PeakWorkingSetSize / 1048576.0, client.ContentEncoding());
    return ok ? 0 : 1;
}
