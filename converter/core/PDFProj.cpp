/*
 * Holds the converter's project: TPDFProj owns a TFileList of TFileInfo entries and a TSetting
 * with the input and output TFileItr descriptors, and exposes them to the driver through
 * IConvertProject and IConvertEntry. Each entry keeps its Source, OutFile, FileSize, page
 * selection and password state together, and a new page text rebuilds the page list and resets the
 * status. Descriptors resolve their extension and plug-in version through GetFileAttr on every
 * read. The project makes its children after construction and frees the ownerless setting before
 * the base is torn down.
 */
#include "PDFProj.h"
#include "ProductConfig.h"
#include "WideFileUtils.h"
#include <algorithm>

// The registration runs once, during static initialization; the constant exists only to give that
// call a place to run.
static const bool FileStatusNames =
    RegisterEnumNames<TFileStatus>(L"TFileStatus", {L"fsNew", L"fsSkip", L"fsCoverting", L"fsFinish", L"fsError"});

// ---- TFileInfo -------------------------------------------------------------------------------

TFileInfo::TFileInfo(TObject *AOwner) : TProjObj(AOwner), FPageList(new TStringList) {}

void TFileInfo::Publish(TClassPublisher &p)
{
    // Source is stored through StoreSource, so setting it also fills OutFile and FileSize while
    // OutFile is still empty.
    p.Property(L"Source", &TFileInfo::Source, &TFileInfo::StoreSource);
    p.Property(L"OutFile", &TFileInfo::OutFile, &TFileInfo::SetOutFileText);
    p.Property(L"FileSize", &TFileInfo::FFileSize, &TFileInfo::FFileSize);
    p.Property(L"TotalPage", &TFileInfo::TotalPage, &TFileInfo::SetTotalPage);
    p.Property(L"FileFormat", &TFileInfo::FFileFormat, &TFileInfo::FFileFormat);
    p.Property(L"PageScore", &TFileInfo::PageScore, &TFileInfo::StorePageScore);
    p.Property(L"FileStatus", &TFileInfo::FFileStatus, &TFileInfo::FFileStatus);
    p.Property(L"UserPass", &TFileInfo::FUserPass, &TFileInfo::FUserPass);
    p.Property(L"OwerPasswd", &TFileInfo::FOwerPasswd, &TFileInfo::FOwerPasswd);
    p.Property(L"UserPassword", &TFileInfo::FUserPassword, &TFileInfo::FUserPassword);
    p.Property(L"PasswdRight", &TFileInfo::FPasswdRight, &TFileInfo::FPasswdRight);
}

void TFileInfo::StoreSource(const String &Value)
{
    FSource = Value;
    // An OutFile that is already set is kept as is, and FileSize is then not refreshed either.
    // Only a Source given while OutFile is empty derives both.
    if (!FOutFile.empty()) return;
    FOutFile = ChangeFileExt(Value, GetFormatExt(ffWord));
    FFileSize = GetFileSize64(Value);
}

void TFileInfo::StoreSourceAndSize(const String &Value)
{
    FSource = Value;
    FFileSize = GetFileSize64(Value);
}

void TFileInfo::StorePageScore(const String &Value)
{
    // An unchanged text returns early, so entering the same selection again keeps the current
    // status.
    if (Value == FPageScore) return;
    FPageScore = Value;
    ParsePageScore(FPageScore, FTotalPage, *FPageList);
    FFileStatus = fsNew;
}

void TFileInfo::SetTotalPage(int Value)
{
    // A Value of -1 passes the cap unchanged and is stored as -1.
    FTotalPage = std::min(Value, MaxDocumentPages);
    if (Value == -1) FPageList->Clear();
}

void TFileInfo::SaveToNode(const IXMLNodePtr &Node)
{
    TProjObj::SaveToNode(Node);
    // These run after the base has saved, so the empty texts replace whatever it wrote for the two
    // password children.
    Node->SetChildText(L"OwerPasswd", L"");
    Node->SetChildText(L"UserPassword", L"");
}

// Reparses with the current TotalPage even when the text is unchanged, a case StorePageScore would
// skip.
void TFileInfo::ReparsePageList() { ParsePageScore(FPageScore, FTotalPage, *FPageList); }

// ---- TFileList -------------------------------------------------------------------------------

TFileList::TFileList(TObject *AOwner) : TProjObjList(AOwner) { ItemClass = TFileInfo::StaticClass(); }

// AddNew makes items of ItemClass, which the constructor sets to TFileInfo; that is what makes the
// static_cast hold.
TFileInfo *TFileList::AddFileInfo() { return static_cast<TFileInfo *>(AddNew()); }

TFileInfo *TFileList::GetFileInfo(int Index) const
{
    if (Index < 0 || Index >= Count()) return nullptr;
    // dynamic_cast gives null for an item of another class, so callers see such an item as absent.
    return dynamic_cast<TFileInfo *>(GetItem(Index));
}

void TFileList::ClearOutFiles()
{
    for (int i = 0; i < Count(); ++i)
        if (TFileInfo *info = GetFileInfo(i)) info->SetOutFile(L"");
}

// ---- TFileItr --------------------------------------------------------------------------------

TFileItr::TFileItr(TObject *AOwner) : TProjObj(AOwner) {}

void TFileItr::Publish(TClassPublisher &p)
{
    p.Property(L"Format", &TFileItr::Format, &TFileItr::Format);
    // Published without a setter: the value is computed from the installed Office versions on each
    // read.
    p.Property(L"ExtName", &TFileItr::ExtName);
    p.Property(L"VersionName", &TFileItr::VersionName);
}

TFileItr *TFileItr::CreateFor(TFileFormat Format)
{
    TFileItr *itr = Create<TFileItr>(nullptr);
    itr->Format = Format;
    return itr;
}

String TFileItr::ExtName() const
{
    int row = GetFileAttr(Format);
    // A format without a table row, where GetFileAttr gives -1, yields an empty name.
    return row < 0 ? String() : String(FileAttrs[row].Ext);
}

String TFileItr::VersionName() const
{
    int row = GetFileAttr(Format);
    return row < 0 ? String() : String(FileAttrs[row].VersionName);
}

// ---- TSetting --------------------------------------------------------------------------------

TSetting::TSetting(TObject *AOwner) : TProjObj(AOwner)
{
    // Without ProductConfig the output falls back to ffWord and the input to ffPdf. Both
    // descriptors have no owner and are freed in the destructor.
    OutItr = TFileItr::CreateFor(ProductConfig ? ProductConfig->OutFormat : ffWord);
    InItr = TFileItr::CreateFor(ProductConfig ? ProductConfig->InFormat : ffPdf);
}

TSetting::~TSetting()
{
    FreeAndNil(OutItr);
    FreeAndNil(InItr);
}

// ---- TPDFProj --------------------------------------------------------------------------------

TPDFProj::TPDFProj(TObject *AOwner) : TBaseProj(AOwner) { RootName = L"PDFProduct"; }

void TPDFProj::Publish(TClassPublisher &p) { p.Property(L"Files", &TPDFProj::FFiles, &TPDFProj::FFiles); }

void TPDFProj::AfterConstruction()
{
    TBaseProj::AfterConstruction();
    CreateChildren();
}

void TPDFProj::CreateChildren()
{
    // Any list made earlier is freed first, so calling CreateChildren again does not leave the
    // previous Files behind.
    FreeAndNil(FFiles);
    FFiles = Create<TFileList>(static_cast<TObject *>(this));
    FSetting = Create<TSetting>(nullptr);
}

void TPDFProj::BeforeDestruction()
{
    // The setting was made without an owner, so it is freed here, before the base tears down.
    FreeAndNil(FSetting);
    TBaseProj::BeforeDestruction();
}
