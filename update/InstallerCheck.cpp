/*
 * Decides where a downloaded installer is saved and whether its Authenticode signature is
 * acceptable. A file name is built from the URL path alone and placed in a newly created folder.
 * The signature check runs WinVerifyTrust through TrustState. It then rebuilds the signer's chain
 * for code signing and, when a signed reference file is given, requires the same signer subject
 * and the same chain root. CheckDownloadedInstallerAgainst wraps that check and removes a rejected
 * file and its emptied folder.
 */
#include "InstallerCheck.h"
#include "WideFileUtils.h"
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <algorithm>
#include <vector>

namespace {
// Returns 0 to 15 for a hex digit of either case and -1 for anything else, so callers can test for
// a valid escape with >= 0.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Percent-decoding of 8-bit escapes as UTF-8.
String PercentDecode(const String &s)
{
    // Decoded escapes and the UTF-8 of plain characters are gathered as bytes, so a multi-byte
    // sequence such as "%C3%A9" becomes one character once the bytes are converted back. For
    // example, "a%20b" gives "a b". A '%' without two hex digits after it is kept as is.
    std::string bytes;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
            HexValue(s[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            bytes += WideToUtf8(String(1, s[i]));
        }
    }
    return Utf8ToWide(bytes);
}

bool IsDeviceName(const String &stem)
{
    // The match ignores case: "com1" becomes "COM1", which passes the COM/LPT test with digits 0
    // to 9.
    String u = UpperCase(stem);
    static const wchar_t *names[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CLOCK$", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *n : names)
        if (u == n) return true;
    if (u.size() == 4 && (u.compare(0, 3, L"COM") == 0 || u.compare(0, 3, L"LPT") == 0) && u[3] >= L'0' && u[3] <= L'9')
        return true;
    return false;
}

// RAII for the verification state of WinVerifyTrust.
class TrustState {
public:
    // The VERIFY action leaves state data in hWVTStateData, which Signer and Store read. The
    // destructor releases it with CLOSE, so any pointer from Signer or Store is valid only while
    // this object lives. Copying is deleted so the state cannot be closed twice. Verification runs
    // with no UI and no revocation checks.
    explicit TrustState(const String &file)
    {
        FFile.cbStruct = sizeof(FFile);
        FFile.pcwszFilePath = file.c_str();
        FData.cbStruct = sizeof(FData);
        FData.dwUIChoice = WTD_UI_NONE;
        FData.fdwRevocationChecks = WTD_REVOKE_NONE;
        FData.dwUnionChoice = WTD_CHOICE_FILE;
        FData.pFile = &FFile;
        FData.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        FResult = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &FData);
    }
    ~TrustState()
    {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        FData.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &FData);
    }
    TrustState(const TrustState &) = delete;
    TrustState &operator=(const TrustState &) = delete;
    LONG Result() const { return FResult; }
    // Signer certificate and the top of its chain, or nulls.
    void Signer(PCCERT_CONTEXT &leaf, PCCERT_CONTEXT &root) const
    {
        leaf = root = nullptr;
        CRYPT_PROVIDER_DATA *prov = WTHelperProvDataFromStateData(FData.hWVTStateData);
        if (!prov) return;
        // Only the first signer is looked at. Certificate 0 is the leaf, and the last one
        // (csCertChain - 1) is the top of the chain.
        CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0);
        if (!signer || signer->csCertChain == 0) return;
        CRYPT_PROVIDER_CERT *first = WTHelperGetProvCertFromChain(signer, 0);
        CRYPT_PROVIDER_CERT *last = WTHelperGetProvCertFromChain(signer, signer->csCertChain - 1);
        if (first) leaf = first->pCert;
        if (last) root = last->pCert;
    }

    // The certificates that came with the signature, or null.
    HCERTSTORE Store() const
    {
        CRYPT_PROVIDER_DATA *prov = WTHelperProvDataFromStateData(FData.hWVTStateData);
        return prov && prov->chStores > 0 ? prov->pahStores[0] : nullptr;
    }

private:
    WINTRUST_FILE_INFO FFile{};
    WINTRUST_DATA FData{};
    LONG FResult = 0;
};

String TrustErrorText(LONG code)
{
    switch (static_cast<HRESULT>(code)) {
    case TRUST_E_NOSIGNATURE: return L"the file is not signed";
    case TRUST_E_BAD_DIGEST: return L"the file was changed after it was signed";
    case CERT_E_UNTRUSTEDROOT: return L"the signature does not chain to a trusted authority";
    case CERT_E_CHAINING: return L"the signer's certificate chain cannot be built";
    case CERT_E_EXPIRED: return L"the signer's certificate has expired";
    case TRUST_E_SUBJECT_NOT_TRUSTED: return L"the signature is not trusted";
    case TRUST_E_EXPLICIT_DISTRUST: return L"the signer is distrusted";
    default: return Format(L"the signature does not verify (0x%.8x)", {static_cast<unsigned>(code)});
    }
}

// The signer's chain built again and its trust status checked: Wine's policy check passes a chain
// that ends in an unknown root.
bool SignerChainTrusted(const TrustState &state, String &Error)
{
    // Both certificates point into the state's provider data, so state must outlive them.
    PCCERT_CONTEXT leaf, root;
    state.Signer(leaf, root);
    if (!leaf) {
        Error = L"the signer's certificate cannot be read";
        return false;
    }
    // The certificates carried in the signature are passed as an extra store, so intermediates
    // need not be installed locally.
    HCERTSTORE extra = state.Store();
    LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, leaf, nullptr, extra, &para, 0, nullptr, &chain) || !chain) {
        Error = L"the signer's certificate chain cannot be built";
        return false;
    }
    // The revocation bits are masked out, in line with the disabled revocation checks in
    // TrustState. The status is copied before the chain is freed.
    DWORD status = chain->TrustStatus.dwErrorStatus &
                   ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
    CertFreeCertificateChain(chain);
    if (status == CERT_TRUST_NO_ERROR) return true;
    // Reasons are tested in order, so a status with both an untrusted root and an expired
    // certificate reports the root.
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        Error = L"the signature does not chain to a trusted authority";
    else if (status & CERT_TRUST_IS_NOT_TIME_VALID)
        Error = L"the signer's certificate has expired";
    else if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        Error = L"the signer's certificate is not for code signing";
    else
        Error = Format(L"the signer's certificate chain is not trusted (0x%.8x)", {static_cast<unsigned>(status)});
    return false;
}

bool SameCert(PCCERT_CONTEXT a, PCCERT_CONTEXT b)
{
    // Compares the full encoded bytes. Two nulls, or one null, count as different.
    return a && b && a->cbCertEncoded == b->cbCertEncoded &&
           std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}
} // namespace

String InstallerFileNameFromUrl(const String &URL)
{
    String path = URL;
    size_t cut = path.find_first_of(L"?#");
    if (cut != String::npos) path.resize(cut);
    size_t scheme = path.find(L"://");
    if (scheme != String::npos) {
        size_t slash = path.find(L'/', scheme + 3);
        path = slash == String::npos ? String() : path.substr(slash);
    }
    // Decoding comes before the split on separators, so "a%2Fb.exe" yields "b.exe".
    path = PercentDecode(path);
    // The last segment; an escaped separator never makes a folder.
    size_t last = path.find_last_of(L"/\\");
    String name = last == String::npos ? path : path.substr(last + 1);
    String clean;
    for (wchar_t c : name) {
        if (c < 32 || wcschr(L"<>:\"/\\|?*", c)) continue;
        clean.push_back(c);
    }
    while (!clean.empty() && (clean.back() == L'.' || clean.back() == L' ')) clean.pop_back();
    while (!clean.empty() && (clean.front() == L'.' || clean.front() == L' ')) clean.erase(0, 1);
    String stem = clean, ext;
    size_t dot = clean.rfind(L'.');
    if (dot != String::npos) {
        stem = clean.substr(0, dot);
        String e = clean.substr(dot + 1);
        // Only the part after the last dot counts. "file.exe!" fails the test and becomes "file",
        // because the stem is taken before the dot either way.
        bool real = !e.empty() && e.size() <= 8 &&
                    std::all_of(e.begin(), e.end(), [](wchar_t c) { return c < 128 && iswalnum(c); });
        if (real) ext = L"." + e;
    }
    while (!stem.empty() && (stem.back() == L'.' || stem.back() == L' ')) stem.pop_back();
    // ext has at most 9 characters, so the subtraction never underflows and the stem keeps at
    // least 91.
    if (stem.size() > 100 - ext.size()) stem.resize(100 - ext.size());
    if (stem.empty()) stem = L"update";
    size_t firstDot = stem.find(L'.');
    // Windows reserves a device name whatever follows the first dot: "con.setup.exe" gives stem
    // "con.setup", whose part "con" matches, so the stem becomes "_con.setup".
    if (IsDeviceName(firstDot == String::npos ? stem : stem.substr(0, firstDot))) stem = L"_" + stem;
    return stem + ext;
}

String CreateUniqueDownloadFolder(const String &Parent)
{
    String base = Parent.empty() ? WideGetTempPath() : Parent;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        // The counter, the process id shifted left, and a per-attempt offset are mixed so that
        // retries and concurrent processes try different names. The result is printed as 8 hex
        // digits.
        unsigned unique = static_cast<unsigned>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ (attempt * 7919u);
        String folder = base + Format(L"UPD%.8X", {unique});
        // Fails when the name exists: only a folder made here and now is used.
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder + L"\\";
        // Only a name collision is retried, up to 100 times. Any other failure, such as a missing
        // parent, gives up at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return String();
    }
    return String();
}

bool VerifyInstallerSignatureAgainst(const String &FileName, const String &ReferenceFile, String &Error)
{
    // Cleared first so a successful check leaves Error empty.
    Error.clear();
    if (!WideFileExists(FileName)) {
        Error = L"the installer is missing";
        return false;
    }
    TrustState file(FileName);
    if (file.Result() != ERROR_SUCCESS) {
        Error = TrustErrorText(file.Result());
        return false;
    }
    if (!SignerChainTrusted(file, Error)) return false;
    if (ReferenceFile.empty()) return true;
    // Both TrustState objects stay alive until the end so that the certificate pointers read below
    // remain valid.
    TrustState reference(ReferenceFile);
    if (reference.Result() != ERROR_SUCCESS) return true;   // the reference is not signed: no comparison
    PCCERT_CONTEXT leafA, rootA, leafB, rootB;
    file.Signer(leafA, rootA);
    reference.Signer(leafB, rootB);
    // The leaves must match only by subject name, since the certificate itself may differ, but the
    // roots must match byte for byte.
    bool sameSubject = leafA && leafB &&
                       CertCompareCertificateName(X509_ASN_ENCODING, &leafA->pCertInfo->Subject, &leafB->pCertInfo->Subject);
    if (!sameSubject || !SameCert(rootA, rootB)) {
        Error = L"the installer is signed by another signer than this program";
        return false;
    }
    return true;
}

bool VerifyInstallerSignature(const String &FileName, String &Error)
{
    return VerifyInstallerSignatureAgainst(FileName, WideGetModuleFileName(nullptr), Error);
}

bool CheckDownloadedInstaller(const String &FileName, String &Error)
{
    return CheckDownloadedInstallerAgainst(FileName, WideGetModuleFileName(nullptr), Error);
}

bool CheckDownloadedInstallerAgainst(const String &FileName, const String &ReferenceFile, String &Error)
{
    if (VerifyInstallerSignatureAgainst(FileName, ReferenceFile, Error)) return true;
    DeleteFileW(FileName.c_str());
    String folder = WideExtractFilePath(FileName);
    // RemoveDirectoryW fails on a non-empty folder, so the folder stays if anything else is in it.
    if (!folder.empty()) RemoveDirectoryW(folder.c_str());   // only succeeds when empty
    return false;
}
