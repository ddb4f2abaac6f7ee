// A registry reader in the shape of the class library's TRegistry (no write operations).
#pragma once
#include "StringList.h"

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
    VCL_CLASS(TRegistry, TObject)
public:
    // Access defaults to KEY_READ; add KEY_WOW64_32KEY / KEY_WOW64_64KEY to pick a registry view.
    explicit TRegistry(REGSAM AAccess = KEY_READ) : FAccess(AAccess) {}
    ~TRegistry() override { CloseKey(); }

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);            // closes the current key
    REGSAM Access() const { return FAccess; }
    void SetAccess(REGSAM Value) { FAccess = Value; }
    HKEY CurrentKey() const { return FCurrentKey; }
    const String &CurrentPath() const { return FCurrentPath; }

    // Key relative to the current key, or to RootKey when it starts with '\'. False on failure.
    bool OpenKey(const String &Key, bool CanCreate);
    // Tries read access, then query-and-enumerate, then query only (keeping the WOW64 flags).
    bool OpenKeyReadOnly(const String &Key);
    void CloseKey();
    bool KeyExists(const String &Key);
    bool HasSubKeys();

    bool ValueExists(const String &Name);
    TRegDataType GetDataType(const String &Name);
    int GetDataSize(const String &Name);   // -1 when the value is missing
    // Missing value: empty. Another type raises ERegistryException "Invalid data type for '%s'".
    String ReadString(const String &Name);
    // Missing value raises "Failed to get data for '%s'"; another type "Invalid data type for '%s'".
    int ReadInteger(const String &Name);
    bool ReadBool(const String &Name) { return ReadInteger(Name) != 0; }
    void GetKeyNames(TStrings *Strings);
    void GetValueNames(TStrings *Strings);

private:
    HKEY OpenFrom(const String &Key, HKEY &base, String &path) const;
    HKEY FRootKey = HKEY_CURRENT_USER;
    HKEY FCurrentKey = nullptr;
    String FCurrentPath;
    REGSAM FAccess;
};
