// A test authority added to the current user's root store of the (throwaway) Wine prefix for the
// life of the object.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Adds the certificate to the store when built and removes it when destroyed; copying is deleted,
// so only one object ever removes what it added.
class TrustedRoot {
public:
    // Reads the whole DER file, then adds it to the current user's Root store. An empty or
    // unreadable file, or a store that will not open, leaves Ok() false and changes nothing.
    explicit TrustedRoot(const std::wstring &derPath)
    {
        std::ifstream f(std::filesystem::path(derPath), std::ios::binary);
        FDer.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (FDer.empty()) return;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (!store) return;
        // Replacing an existing copy lets a rerun with the same file succeed; FOk records whether
        // the add took.
        FOk = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, (const BYTE *)FDer.data(), (DWORD)FDer.size(),
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
    }
    ~TrustedRoot()
    {
        // Only a certificate this object added is removed, so a failed constructor never deletes a
        // copy that was already there.
        if (!FOk) return;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (!store) return;
        PCCERT_CONTEXT mine = CertCreateCertificateContext(X509_ASN_ENCODING, (const BYTE *)FDer.data(), (DWORD)FDer.size());
        if (mine) {
            // The entry is found by matching the same encoded certificate, not by name.
            // CertDeleteCertificateFromStore frees the found context itself, so only mine is freed
            // here.
            PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr);
            if (found) CertDeleteCertificateFromStore(found);
            CertFreeCertificateContext(mine);
        }
        CertCloseStore(store, 0);
    }
    TrustedRoot(const TrustedRoot &) = delete;
    TrustedRoot &operator=(const TrustedRoot &) = delete;
    bool Ok() const { return FOk; }

private:
    std::string FDer;
    bool FOk = false;
};
