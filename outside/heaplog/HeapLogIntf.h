// The log object handed out by QS_HeapLog.dll: a pointer to an entry table whose entries all take
// the object itself first (standard call), so either side may be built by any compiler.
#pragma once
#include <windows.h>

struct THeapLogObject;

struct THeapLogTable {
    // 0: version of this table (1).
    int(WINAPI *GetVersion)(THeapLogObject *self);
    // 1: full path of the log file into buf (cap characters with the zero); its length, 0 on failure.
    int(WINAPI *GetLogFileName)(THeapLogObject *self, wchar_t *buf, int cap);
    // 2: appends one line; null or empty appends an empty line.
    void(WINAPI *WriteLine)(THeapLogObject *self, const wchar_t *line);
    // 3: writes out anything buffered.
    void(WINAPI *Flush)(THeapLogObject *self);
    // 4: records an exception being handled. An exception object cannot cross a module boundary in
    // C++, so the caller passes its class name and message (either may be null).
    void(WINAPI *WriteException)(THeapLogObject *self, const wchar_t *className, const wchar_t *message);
};

struct THeapLogObject {
    const THeapLogTable *Table;
};

constexpr int HeapLogTableVersion = 1;

// The library's one export: "CreateHeapLog", no arguments, standard call. The object lives until
// the process ends; there is nothing to release.
using TCreateHeapLogFunc = THeapLogObject *(WINAPI *)();
