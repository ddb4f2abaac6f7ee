// A COM string made from a String for the length of one call.
#pragma once
#include "SysUtils.h"
#include <oleauto.h>

class TBstr {
public:
    explicit TBstr(const String &s) : FValue(SysAllocStringLen(s.data(), (UINT)s.size())) {}
    ~TBstr() { SysFreeString(FValue); }
    TBstr(const TBstr &) = delete;
    TBstr &operator=(const TBstr &) = delete;
    operator BSTR() const { return FValue; }

private:
    BSTR FValue;
};
