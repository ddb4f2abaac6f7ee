// Exceptions and basic text types of the class-library layer.
#pragma once
#include <exception>
#include <string>
#include <cstdint>

using String = std::wstring;      // UTF-16 text
using AnsiString = std::string;   // wire and file bytes
using RawByteString = std::string;

// Root of every exception the class library raises; Message is the user-visible text.
class Exception : public std::exception {
public:
    explicit Exception(String msg = {}) : FMessage(std::move(msg)) {}
    ~Exception() override = default;
    const String &Message() const { return FMessage; }
    void SetMessage(const String &m) { FMessage = m; FWhat.clear(); }
    int HelpContext = 0;
    const char *what() const noexcept override;
    // Class name as the class library would print it ("EConvertError").
    virtual const wchar_t *ClassName() const { return L"Exception"; }
private:
    String FMessage;
    mutable std::string FWhat;
};

#define VCL_DECLARE_EXCEPTION(Name, Parent)                                      \
    class Name : public Parent {                                                 \
    public:                                                                      \
        using Parent::Parent;                                                    \
        const wchar_t *ClassName() const override { return L## #Name; }         \
    };

VCL_DECLARE_EXCEPTION(EAbort, Exception)
VCL_DECLARE_EXCEPTION(EConvertError, Exception)
VCL_DECLARE_EXCEPTION(EListError, Exception)
VCL_DECLARE_EXCEPTION(EStringListError, Exception)
VCL_DECLARE_EXCEPTION(EStreamError, Exception)
VCL_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
VCL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
VCL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
VCL_DECLARE_EXCEPTION(EReadError, EStreamError)
VCL_DECLARE_EXCEPTION(EWriteError, EStreamError)
VCL_DECLARE_EXCEPTION(EFilerError, EStreamError)
VCL_DECLARE_EXCEPTION(EClassNotFound, EFilerError)
VCL_DECLARE_EXCEPTION(EInvalidImage, EFilerError)
VCL_DECLARE_EXCEPTION(EThread, Exception)
VCL_DECLARE_EXCEPTION(EOutOfResources, Exception)
VCL_DECLARE_EXCEPTION(EOutOfMemory, Exception)
VCL_DECLARE_EXCEPTION(EComponentError, Exception)
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception)
VCL_DECLARE_EXCEPTION(EInvalidPointer, Exception)
VCL_DECLARE_EXCEPTION(EInvalidCast, Exception)
VCL_DECLARE_EXCEPTION(EPropertyError, Exception)
VCL_DECLARE_EXCEPTION(EIniFileException, Exception)
VCL_DECLARE_EXCEPTION(ERegistryException, Exception)
VCL_DECLARE_EXCEPTION(EOSError, Exception)
VCL_DECLARE_EXCEPTION(EInOutError, Exception)
VCL_DECLARE_EXCEPTION(EIntError, Exception)
VCL_DECLARE_EXCEPTION(ERangeError, EIntError)
VCL_DECLARE_EXCEPTION(EDivByZero, EIntError)
VCL_DECLARE_EXCEPTION(EMathError, Exception)
VCL_DECLARE_EXCEPTION(EZeroDivide, EMathError)
VCL_DECLARE_EXCEPTION(ENotSupportedException, Exception)
VCL_DECLARE_EXCEPTION(EAccessViolation, Exception)
VCL_DECLARE_EXCEPTION(EOleError, Exception)
VCL_DECLARE_EXCEPTION(EOleSysError, EOleError)

// Text conversions between UTF-16 and UTF-8 / a code page; invalid input becomes U+FFFD.
std::string WideToUtf8(const String &s);
String Utf8ToWide(const std::string &s);
std::string WideToAnsi(const String &s, unsigned codePage = 0);
String AnsiToWide(const std::string &s, unsigned codePage = 0);

// Raises EOSError with the system's text for the last error (or the given code).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(unsigned long code);
String SysErrorMessage(unsigned long code);
