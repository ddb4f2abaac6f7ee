// The diagnostic line of SSL.dll, cut to its buffer.
#pragma once
#include <cstddef>
#include <cstdio>

// "SSL.dll: <what> 0x<code>\n" into buf; a line longer than the buffer is cut and still ends with
// a line break. Returns the length written (without the terminating zero).
inline size_t FormatTraceLine(char *buf, size_t size, const char *what, long code)
{
    if (!buf || size == 0) return 0;
    const int n = std::snprintf(buf, size, "SSL.dll: %s 0x%08lx\n", what ? what : "", (unsigned long)code);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    if (size_t(n) < size) return size_t(n);
    if (size >= 2) buf[size - 2] = '\n';
    return size - 1;
}
