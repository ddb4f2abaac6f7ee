// XML form descriptions: a form's layout (its published properties, its components and theirs,
// their custom properties) read from an XML document whose root element is "xform".
//
//   <xform>
//     <TfrmMain Name="frmMain" Caption="Main" Font.Style="[fsBold]" PixelsPerInch="96">
//       <Font ClassName="TFont" Name="Tahoma"/>                  object property, read in place
//       <Columns ClassName="TListColumns"><Item Caption="A"/></Columns>   collection items
//       <TButton Name="btnOK" Caption="OK" OnClick="btnOKClick" PopupMenu="pmMain"/>
//       <TButton Name="btnOld" FilerFlags="inherited" Caption="Changed"/>  made by an ancestor level
//       <Lines ClassName="TStringList"><Strings>one&#10;two</Strings></Lines>
//       <Data ValueType="Binary">0A 1B 2C</Data>                 custom property (DefineProperty)
//     </TfrmMain>
//   </xform>
//
// Each component reads its state through its own ReadState, so overrides run around the reading;
// references to components resolve after the whole read, or later when another form they name
// (form name "." component) exists. Link the library fsxmlforms.
#pragma once
#include "Components.h"
#include "FSxmldom.h"
#include "Filer.h"
#include <memory>
#include <vector>

class TJumpReader;
struct TPropFixup;
struct TLoadingList;
struct TObjectRead;

// Reads one description into a root component.
class TXMLReader : public TFiler {
    VCL_CLASS(TXMLReader, TFiler)
public:
    TXMLReader();
    ~TXMLReader() override;

    // Drops the previous document. False (and no document) when the file does not exist, is not
    // XML, or its root is not "xform" (compared ignoring case).
    bool LoadFile(const String &FileName);
    // The same for a document already parsed (form data embedded in the program).
    bool LoadDocument(const IXMLDocumentPtr &Document);
    // The first element child of the root; nullptr for an empty description or none loaded.
    fsxml::TXMLNode *FormElement() const { return FFormElement; }

    // Reads the form element into Component (nothing without one) and returns it. Errors raise
    // EReadError "Error reading %s%s%s: %s" (and the other texts of the property layer) or
    // EClassNotFound "Class %s not found".
    TComponent *ReadRootComponent(TComponent *Component);

    // Called back by DefineProperties of the object being read: the current element's child of
    // that name holds the value (its ValueType names the kind; a string list takes its text).
    void DefineProperty(const String &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
    // The child's text as hexadecimal bytes.
    void DefineBinaryProperty(const String &Name, TStreamProc ReadData, TStreamProc WriteData, bool HasData) override;
    void FlushBuffer() override {}

    // Optional hooks (the programs assign none): OnError may skip a property or reference error;
    // the others may supply a class or component, or change a name before it is used.
    TReaderError OnError;
    TFindComponentClassEvent OnFindComponentClass;
    TCreateComponentEvent OnCreateComponent;
    TSetNameEvent OnSetName;
    TReferenceNameEvent OnReferenceName;

private:
    friend class TJumpReader;
    void ReadComponentState(TComponent *Instance, fsxml::TXMLNode *Element);
    void ReadPersistent(TComponent *Instance, fsxml::TXMLNode *Element);
    void ReadPropertiesOf(TPersistent *Instance, fsxml::TXMLNode *Element);
    void ReadObjectProperty(TObjectRead &Frame, fsxml::TXMLNode *Element);
    void ReadProperty(TObjectRead &Frame, const String &Path, const String &Text, const String &ValueType,
                      fsxml::TXMLNode *Node);
    void SetPropFromText(TObject *Instance, const TPropInfo *Prop, const String &Text, const String &ValueType,
                         fsxml::TXMLNode *Node);
    void ReadCollection(TCollection *Collection, fsxml::TXMLNode *Element);
    void DeclareCustomProperties(TObjectRead &Frame);
    void ReadChildren(TComponent *Instance, fsxml::TXMLNode *Element);
    void ReadComponent(fsxml::TXMLNode *Element);
    TClass FindComponentClass(const String &ClassName);
    void ResolveFixups();
    // The reader events' sender, made on first use.
    TReader *EventReader();
    // Hands an error text to OnError: true when it accepted (skips) the error.
    bool ErrorHandled(const String &Message);

    IXMLDocumentPtr FDocument;
    fsxml::TXMLNode *FFormElement = nullptr;
    fsxml::TXMLNode *FCurrent = nullptr;
    TLoadingList *FLoaded = nullptr;
    std::unique_ptr<std::vector<TPropFixup>> FFixups;   // of the outermost object being read
    TComponent *FOwner = nullptr;
    TComponent *FParent = nullptr;
    TObjectRead *FDefineFrame = nullptr;   // the object declaring its custom properties
    std::unique_ptr<TJumpReader> FEventReader;
};

// One file into Component: true when the file exists and is an xform document.
bool ReadComponentXML(const String &FileName, TComponent *Component);

// Reads the description of every class level from the class just below StopClass (below
// TComponent when nil) down to Form's own class into Form: Folder + class name + ".xfm", or the
// program's folder when Folder is empty. A missing level reads nothing. True when any level read.
bool LoadFormFromXML(TComponent *Form, TClass StopClass, const String &Folder = {});

// The same with the descriptions embedded in the program: an RCDATA resource named after each
// class, in the module that holds the class. Forms read their data through it when they are
// created (it is the forms' InitInheritedComponentHook); the screen's forms are the global
// components references and unique names are looked up among.
bool LoadFormFromResources(TComponent *Form, TClass StopClass);

// The embedded description of one class: nil when there is none or it is not an xform document.
IXMLDocumentPtr FindFormData(TClass Class);
IXMLDocumentPtr FindFormData(HMODULE Module, const String &ClassName);

// Pending references to components of other forms (form name "." component), for tests and
// diagnostics.
int PendingGlobalFixupCount();

// Does nothing: a program that embeds form data refers to it so that the reader, and with it the
// hook through which forms read their data, is linked in (pl_form_data in the build does that).
void UseXMLFormData();
