// The TLS library's diagnostic line stays inside its buffer, whatever it is asked to print.
#include <gtest/gtest.h>
#include "SslTrace.h"
#include <cstring>
#include <string>

TEST(SslTrace, LinesStayInsideTheirBuffer)
{
    struct {
        char Line[160];
        char Guard[64];
    } out;
    const std::string longWhat(200, 'w');  // a line of 221 bytes: past the line, not past the guard
    struct Case {
        const char *What;
        std::string Expect;  // empty: cut to the buffer
    };
    const Case cases[] = {
        {"handshake", "SSL.dll: handshake 0x80090325\n"},
        {nullptr, "SSL.dll:  0x80090325\n"},
        {longWhat.c_str(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What ? std::string(c.What).substr(0, 20) : "null");
        std::memset(&out, 0x5A, sizeof out);
        const size_t n = FormatTraceLine(out.Line, sizeof out.Line, c.What, (long)0x80090325);
        EXPECT_EQ(std::string(64, '\x5A'), std::string(out.Guard, sizeof out.Guard)) << "written past the line's buffer";
        ASSERT_LT(n, sizeof out.Line);
        EXPECT_EQ(n, std::strlen(out.Line));
        if (!c.Expect.empty()) {
            EXPECT_EQ(c.Expect, std::string(out.Line));
        } else {
            EXPECT_EQ(n, sizeof out.Line - 1);
            EXPECT_EQ(0, std::strncmp(out.Line, "SSL.dll: www", 12));
            EXPECT_EQ('\n', out.Line[n - 1]);
        }
    }
    char tiny[1] = {'x'};
    EXPECT_EQ(0u, FormatTraceLine(tiny, 1, "handshake", 1));
    EXPECT_EQ('\0', tiny[0]);
}
