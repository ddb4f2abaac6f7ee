// Where a downloaded installer goes, and the check it must pass before anything runs it.
#pragma once
#include "SysUtils.h"

// The installer's file name from the URL's path only: no query or fragment, no folders, no
// characters Windows forbids, no device names, at most 100 characters; an extension is kept only
// when it is 1 to 8 letters or digits. "update" when nothing usable is left.
String InstallerFileNameFromUrl(const String &URL);
// A fresh folder "UPD<unique>" created under Parent (the temporary folder when empty), with the
// trailing backslash; empty when none could be created.
String CreateUniqueDownloadFolder(const String &Parent = String());

// Authenticode check of a downloaded file: the signature must verify and chain to a trusted root,
// and when the running program is signed the file must be signed by the same signer (subject and
// root). False with a reason in Error otherwise.
bool VerifyInstallerSignature(const String &FileName, String &Error);
// The check against a given reference file's signer instead of the running program's (empty: no
// signer comparison).
bool VerifyInstallerSignatureAgainst(const String &FileName, const String &ReferenceFile, String &Error);
// VerifyInstallerSignature; a file that fails is deleted (its folder too when left empty).
bool CheckDownloadedInstaller(const String &FileName, String &Error);
bool CheckDownloadedInstallerAgainst(const String &FileName, const String &ReferenceFile, String &Error);
