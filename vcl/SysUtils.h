// Exceptions and basic text types of the class-library layer.
#pragma once
#include <windows.h>
#include <exception>
#include <string>
#include <string_view>
#include <cstdint>
#include <initializer_list>
#include <concepts>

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
VCL_DECLARE_EXCEPTION(EResNotFound, Exception)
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

// ---- The program's exception log -------------------------------------------------------------

// Where the program logs the exceptions it handles without raising them further: class name and
// message. Unset (the default) nothing is logged. Lower layers log through it without knowing the
// program's log; Paperlark points it at its log library.
using TLogExceptionProc = void (*)(const String &ClassName, const String &Message);
extern TLogExceptionProc LogExceptionHook;
// Inside a catch block: the exception being handled as class name and message: an Exception as it
// is, another std::exception as "std::exception" with its text, anything else as "Exception" with
// "Unknown exception". False outside a catch block.
bool DescribeCurrentException(String &ClassName, String &Message);
// To LogExceptionHook when it is set; never raises.
void LogException(const String &ClassName, const String &Message);
// Inside a catch block: the exception being handled to LogExceptionHook.
void LogHandledException();

// Text conversions between UTF-16 and UTF-8 / a code page; invalid input becomes U+FFFD.
std::string WideToUtf8(const String &s);
String Utf8ToWide(const std::string &s);
std::string WideToAnsi(const String &s, unsigned codePage = 0);
String AnsiToWide(const std::string &s, unsigned codePage = 0);

// Raises EOSError with the system's text for the last error (or the given code).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(unsigned long code);
String SysErrorMessage(unsigned long code);

// ---- Format arguments -------------------------------------------------------------------------

// One argument of Format: a tagged value like the class library's open-array record. Strings are
// held by view, so a TVarRec must not outlive the call it is passed to.
struct TVarRec {
    enum Kind : unsigned char { vtInteger, vtInt64, vtExtended, vtWideString, vtAnsiString, vtChar, vtWideChar, vtPointer, vtBoolean };
    Kind VType;
    union {
        int64_t VInt64;
        double VExtended;
        const void *VPointer;
        wchar_t VWideChar;
        char VChar;
        bool VBoolean;
    };
    std::wstring_view VWideString;
    std::string_view VAnsiString;

    template <std::integral T>
    TVarRec(T v) : VType(std::is_signed_v<T> && sizeof(T) <= 4 ? vtInteger : vtInt64), VInt64(static_cast<int64_t>(v)) {}
    TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
    TVarRec(char v) : VType(vtChar), VChar(v) {}
    TVarRec(wchar_t v) : VType(vtWideChar), VWideChar(v) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(float v) : VType(vtExtended), VExtended(v) {}
    TVarRec(long double v) : VType(vtExtended), VExtended(static_cast<double>(v)) {}
    TVarRec(const wchar_t *v) : VType(vtWideString), VInt64(0), VWideString(v ? v : L"") {}
    TVarRec(const String &v) : VType(vtWideString), VInt64(0), VWideString(v) {}
    TVarRec(std::wstring_view v) : VType(vtWideString), VInt64(0), VWideString(v) {}
    TVarRec(const char *v) : VType(vtAnsiString), VInt64(0), VAnsiString(v ? v : "") {}
    TVarRec(const std::string &v) : VType(vtAnsiString), VInt64(0), VAnsiString(v) {}
    TVarRec(const void *v) : VType(vtPointer), VPointer(v) {}
    TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
};
using TVarRecs = std::initializer_list<TVarRec>;

// Class-library Format: %[index:][-][width][.prec]type with types d u x e f g n m p s and %%;
// '*' takes width/precision/index from the arguments. A pattern that does not fit its arguments
// raises EConvertError.
String Format(const String &fmt, TVarRecs args);
String Format(const String &fmt, const TVarRec *args, size_t count);

// ---- Locale settings --------------------------------------------------------------------------

struct TFormatSettings {
    wchar_t DecimalSeparator = L'.';
    wchar_t ThousandSeparator = L',';
    wchar_t DateSeparator = L'/';
    wchar_t TimeSeparator = L':';
    String ShortDateFormat = L"M/d/yyyy";   // class-library date pattern ('/' = DateSeparator)
    String LongDateFormat = L"dddd, MMMM d, yyyy";
    String ShortTimeFormat = L"h:nn AMPM";
    String LongTimeFormat = L"h:nn:ss AMPM";
    String TimeAMString = L"AM";
    String TimePMString = L"PM";
    String CurrencyString = L"$";
    unsigned char CurrencyFormat = 0;
    unsigned char NegCurrFormat = 0;
    unsigned char CurrencyDecimals = 2;
    String ShortMonthNames[12], LongMonthNames[12], ShortDayNames[7], LongDayNames[7];
    int TwoDigitYearCenturyWindow = 50;
    // Settings of a Windows locale (LOCALE_USER_DEFAULT when 0).
    static TFormatSettings Create(unsigned long lcid = 0);
};
// Process-wide settings, read from the user's locale at start-up.
extern TFormatSettings FormatSettings;

// ---- Integers and floats ----------------------------------------------------------------------

String IntToStr(int64_t value);
String UIntToStr(uint64_t value);
// Upper-case hex, at least `digits` digits.
String IntToHex(int64_t value, int digits);
// Decimal, or hexadecimal after "$", "0x", "0X", "x"; surrounding blanks as the class library allows.
// StrToInt/StrToInt64 raise EConvertError "'%s' is not a valid integer value".
int StrToInt(const String &s);
int StrToIntDef(const String &s, int def);
bool TryStrToInt(const String &s, int &value);
int64_t StrToInt64(const String &s);
int64_t StrToInt64Def(const String &s, int64_t def);
bool TryStrToInt64(const String &s, int64_t &value);
// Uses FormatSettings.DecimalSeparator; raises "'%s' is not a valid floating point value".
double StrToFloat(const String &s);
double StrToFloatDef(const String &s, double def);
bool TryStrToFloat(const String &s, double &value);
// General format, 15 significant digits ("1.5", "1E20").
String FloatToStr(double value);
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
bool StrToBool(const String &s);
bool StrToBoolDef(const String &s, bool def);
bool TryStrToBool(const String &s, bool &value);
String BoolToStr(bool b, bool useBoolStrs = false);

// Half-to-even rounding as the class library's Round; Trunc toward zero.
int64_t Round(double x);
int64_t Trunc(double x);
// MulDiv is the Windows function (rounded, -1 on division by zero).

// ---- Strings ----------------------------------------------------------------------------------

String Trim(const String &s);        // removes characters <= ' ' at both ends
String TrimLeft(const String &s);
String TrimRight(const String &s);
String UpperCase(const String &s);   // ASCII letters only
String LowerCase(const String &s);
String AnsiUpperCase(const String &s);  // every letter, by the system
String AnsiLowerCase(const String &s);
int CompareStr(const String &a, const String &b);    // ordinal
int CompareText(const String &a, const String &b);   // ordinal, ASCII case folded
bool SameText(const String &a, const String &b);
bool SameStr(const String &a, const String &b);
int AnsiCompareText(const String &a, const String &b);  // locale, case-insensitive
int AnsiCompareStr(const String &a, const String &b);
bool AnsiSameText(const String &a, const String &b);
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = int;
String StringReplace(const String &s, const String &oldPattern, const String &newPattern, TReplaceFlags flags);
// 1-based position of sub in s, 0 when absent.
int Pos(const String &sub, const String &s, int offset = 1);
String QuotedStr(const String &s);
String AnsiQuotedStr(const String &s, wchar_t quote);
String AnsiDequotedStr(const String &s, wchar_t quote);
bool StartsText(const String &sub, const String &s);
bool EndsText(const String &sub, const String &s);
String StringOfChar(wchar_t c, int count);

// ---- Files and paths --------------------------------------------------------------------------

constexpr wchar_t PathDelim = L'\\';
String IncludeTrailingPathDelimiter(const String &s);
String ExcludeTrailingPathDelimiter(const String &s);
String ExtractFilePath(const String &s);   // with trailing delimiter
String ExtractFileDir(const String &s);    // without
String ExtractFileName(const String &s);
String ExtractFileExt(const String &s);    // with the dot
String ExtractFileDrive(const String &s);
String ChangeFileExt(const String &s, const String &ext);
String ExpandFileName(const String &s);
bool FileExists(const String &s);
bool DirectoryExists(const String &s);
bool ForceDirectories(const String &dir);
bool CreateDir(const String &dir);
bool RemoveDir(const String &dir);
bool DeleteFile(const String &s);          // DeleteFileW overload under UNICODE
bool RenameFile(const String &oldName, const String &newName);
String GetCurrentDir();
bool SetCurrentDir(const String &dir);
int64_t FileSizeOf(const String &s);       // -1 when missing
String GetEnvironmentVariable(const String &name);  // GetEnvironmentVariableW overload

#include "DateUtils.h"
