/*
 * Stream classes: a file stream that opens or creates its handle through the wide-path helpers and
 * reports failures with the full path and the system message, and a read-only stream over memory
 * it does not own.
 */
#include "FSClasses.h"
#include "WideFileUtils.h"

TWideFileStream::TWideFileStream(const String &FileName, unsigned Mode) : FFileName(FileName)
{
    if (Mode == fmCreate) {
        FHandle = WideFileCreate(FileName);
        if (FHandle == INVALID_HANDLE_VALUE) {
            // Captured before ExpandFileName and Format run, so the message reports the failure of
            // the create itself.
            DWORD e = GetLastError();
            throw EFCreateError(Format(L"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(e)}));
        }
    } else {
        FHandle = WideFileOpen(FileName, Mode);
        if (FHandle == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            throw EFOpenError(Format(L"Cannot open file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(e)}));
        }
    }
}

TWideFileStream::~TWideFileStream()
{
    if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr) CloseHandle(FHandle);
}

TTempMemoryStream::TTempMemoryStream(const void *Buffer, int64_t Size)
{
    // A null Buffer gives a stream of size 0 whatever Size says.
    SetPointer(const_cast<void *>(Buffer), Buffer ? Size : 0);
}

int TTempMemoryStream::Write(const void *Buffer, int Count)
{
    (void)Buffer;
    (void)Count;
    throw EStreamError(L"not support write.");
}
