// Signature checks against stubs signed by osslsigncode; run through run_signed.sh, which makes a
// throwaway authority, signs the stubs and passes their paths in the environment.
#include "InstallerCheck.h"
#include "TestFolder.h"
#include "UpdateTestEnv.h"
#include "WideFileUtils.h"
#include <gtest/gtest.h>

namespace {

class Signed : public TrustedSuite {
protected:
    void SetUp() override
    {
        if (!Root) GTEST_SKIP() << "UPD_CA_DER not set: run through run_signed.sh";
        ASSERT_TRUE(Root->Ok()) << "could not add the test authority";
    }
    // A copy in a fresh folder, so a failed check may delete it.
    String Copy(const wchar_t *env)
    {
        String source = EnvText(env);
        EXPECT_FALSE(source.empty()) << WideToUtf8(env);
        // Its own folder: a rejected installer's empty folder goes with it.
        String folder = Dir.File(String(env) + L"-" + std::to_wstring(++FCopies));
        CreateDirectoryW(folder.c_str(), nullptr);
        String target = folder + L"\\setup.exe";
        CopyFileW(source.c_str(), target.c_str(), FALSE);
        return target;
    }
    TestFolder Dir;
    int FCopies = 0;
};

TEST_F(Signed, SignedByTheTrustedAuthorityVerifies)
{
    String error;
    EXPECT_TRUE(VerifyInstallerSignatureAgainst(Copy(L"UPD_SIGNED"), L"", error)) << WideToUtf8(error);
    // The running test program is unsigned: no signer comparison.
    EXPECT_TRUE(VerifyInstallerSignature(Copy(L"UPD_SIGNED"), error)) << WideToUtf8(error);
}

TEST_F(Signed, FailingInstallersAreRejectedAndDeleted)
{
    for (const wchar_t *env : {L"UPD_UNSIGNED", L"UPD_TAMPERED", L"UPD_UNTRUSTED"}) {
        SCOPED_TRACE(WideToUtf8(env));
        String file = Copy(env), error;
        EXPECT_FALSE(VerifyInstallerSignatureAgainst(file, L"", error));
        EXPECT_FALSE(error.empty());
        printf("%ls: %ls\n", env, error.c_str());
        EXPECT_FALSE(CheckDownloadedInstaller(file, error));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(WideExtractFilePath(file))));
    }
}

TEST_F(Signed, SignerMustMatchTheSignedProgram)
{
    String error;
    // Same signer as the reference program.
    EXPECT_TRUE(VerifyInstallerSignatureAgainst(Copy(L"UPD_SIGNED"), Copy(L"UPD_SIGNED_REF"), error))
        << WideToUtf8(error);
    // Trusted, but another signer.
    EXPECT_FALSE(VerifyInstallerSignatureAgainst(Copy(L"UPD_OTHER_SIGNER"), Copy(L"UPD_SIGNED_REF"), error));
    EXPECT_EQ(error, L"the installer is signed by another signer than this program");
    // An unsigned reference compares nothing.
    EXPECT_TRUE(VerifyInstallerSignatureAgainst(Copy(L"UPD_OTHER_SIGNER"), Copy(L"UPD_UNSIGNED"), error))
        << WideToUtf8(error);
}

} // namespace

namespace {

// Run by run_signed.sh from a copy of this program signed by "Another Vendor".
class SignedProgram : public Signed {
protected:
    void SetUp() override
    {
        if (EnvText(L"UPD_SELF_SIGNED") != L"1") GTEST_SKIP() << "needs a signed copy of the test program";
        Signed::SetUp();
    }
};

TEST_F(SignedProgram, OnlyInstallersOfTheProgramsOwnSignerPass)
{
    String error;
    EXPECT_FALSE(VerifyInstallerSignature(Copy(L"UPD_SIGNED"), error));
    EXPECT_EQ(error, L"the installer is signed by another signer than this program");
    EXPECT_TRUE(VerifyInstallerSignature(Copy(L"UPD_OTHER_SIGNER"), error)) << WideToUtf8(error);
    String rejected = Copy(L"UPD_SIGNED");
    EXPECT_FALSE(CheckDownloadedInstaller(rejected, error));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(rejected)));
}

} // namespace
