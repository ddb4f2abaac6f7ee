// Benchmark program: loads an XML file with our reader a few times and prints the best time.
//   xml_bench FILE [REPEAT]   ->   "parse_ms=<best> free_ms=<best> nodes=<elements>"
#include "FSxmldom.h"
#include <windows.h>
#include <shellapi.h>
#include <cstdio>

static double NowMs()
{
    // Reads the frequency on each call and scales the counter to milliseconds.
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

static size_t CountElements(const IXMLNodePtr &n)
{
    // Counts the element descendants of n, not n itself; called on the document node, the count
    // includes the root element.
    size_t count = 0;
    auto list = n->GetChildNodes();
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto c = list->GetItem(i);
        if (c->GetNodeType() == ntElement) count += 1 + CountElements(c);
    }
    return count;
}

int main()
{
    int argc = 0;
    // CommandLineToArgvW supplies wide arguments, so the file name reaches Load and CreateFileW as
    // a wide string.
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xml_bench FILE [REPEAT]\n");
        return 2;
    }
    int repeat = argc > 2 ? _wtoi(argv[2]) : 3;
    // Any third argument switches to a plain character scan of the file, which times decoding and
    // per-character reads without building a tree.
    if (argc > 3) {
        // Character stream alone: decoding and per-character reads, no tree.
        HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string bytes;
        char buf[65536];
        DWORD got;
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
        CloseHandle(h);
        double t0 = NowMs();
        XMLPtr<TXMLTextStream> s(new TXMLTextStream(bytes, 65001));
        wchar_t c;
        size_t n = 0, lt = 0;
        while (s->Read(c)) {
            ++n;
            // Each '<' goes through Put and ClearOutputBuffer, so the token buffer's cost is part
            // of the scan time.
            if (c == L'<') { s->Put(c); ++lt; s->ClearOutputBuffer(); }
        }
        std::printf("scan_ms=%.1f chars=%zu lt=%zu\n", NowMs() - t0, n, lt);
        return 0;
    }
    double bestParse = 1e30, bestFree = 1e30;
    size_t nodes = 0;
    for (int i = 0; i < repeat; ++i) {
        IXMLDocumentPtr d = NewXMLDocument();
        double t0 = NowMs();
        if (!d->Load(argv[1])) {
            std::fprintf(stderr, "parse error: %ls\n", d->GetParseError()->Reason().c_str());
            return 1;
        }
        double t1 = NowMs();
        // Elements are counted only on the first run, between the timed windows, so counting adds
        // to neither figure.
        if (i == 0) nodes = CountElements(IXMLNodePtr(d.get()));
        double t2 = NowMs();
        // Releasing the last reference frees the tree, and that release is what free_ms measures.
        d = nullptr;
        double t3 = NowMs();
        // Only the best of the runs is kept for each figure.
        bestParse = std::min(bestParse, t1 - t0);
        bestFree = std::min(bestFree, t3 - t2);
    }
    std::printf("parse_ms=%.1f free_ms=%.1f nodes=%zu\n", bestParse, bestFree, nodes);
    return 0;
}
