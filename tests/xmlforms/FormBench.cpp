// Form-creation benchmark: the median time to create the largest form embedded in this program
// (made by class reference and read from its RCDATA description), beside the median time our XML
// reader takes to parse the same bytes. Prints "ours_ms=... parse_ms=... components=N".
// usage: xmlforms_bench [runs=50] [file to write the description to]
#include "BenchClock.h"
#include "FSXMLPersistent.h"
#include "FormClasses.h"
#include "FormLint.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
std::string ResourceBytes(const String &Name)
{
    HMODULE m = GetModuleHandleW(nullptr);
    HRSRC r = FindResourceW(m, Name.c_str(), MAKEINTRESOURCEW(10));
    if (!r) return {};
    const char *p = static_cast<const char *>(LockResource(LoadResource(m, r)));
    return p ? std::string(p, SizeofResource(m, r)) : std::string();
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    String largest;
    std::string bytes;
    for (const String &n : EmbeddedFormDataNames()) {
        std::string b = ResourceBytes(n);
        if (b.size() > bytes.size()) {
            bytes = std::move(b);
            largest = n;
        }
    }
    const TClass cls = GetClass(largest);
    if (!cls) {
        std::fprintf(stderr, "no embedded form with a registered class\n");
        return 1;
    }
    if (argc > 2) std::ofstream(argv[2], std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());

    std::vector<double> create, parse;
    int components = 0;
    for (int i = 0; i < runs; ++i) {
        const double t0 = BenchNowMs();
        // A form reads its data while it is made; another root is read into after.
        auto *form = dynamic_cast<TComponent *>(cls->CreateInstance(nullptr));
        if (!dynamic_cast<TCustomForm *>(form)) LoadFormFromResources(form, nullptr);
        const double t1 = BenchNowMs();
        components = form->ComponentCount();
        form->Free();
        create.push_back(t1 - t0);

        const double t2 = BenchNowMs();
        IXMLDocumentPtr doc = CreateXMLDocFromXML(bytes);
        parse.push_back(BenchNowMs() - t2);
    }
    std::printf("form=%ls bytes=%zu components=%d runs=%d\n", cls->Name, bytes.size(), components, runs);
    std::printf("ours_ms=%.3f parse_ms=%.3f\n", BenchMedian(create), BenchMedian(parse));
    return 0;
}
