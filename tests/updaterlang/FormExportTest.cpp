// The export for translators: the writer's text, reading embedded form descriptions, the export
// switches and their files, and an exported file used as a translation.
#include <gtest/gtest.h>
#include "AppCore.h"
#include "ExportForm.h"
#include "FormExport.h"
#include "LangResource.h"
#include "MultiLang.h"
#include "TestFiles.h"
#include "UpdateTexts.h"

namespace {

// Only Kind is set; every other field keeps its default, which is how vaTrue, vaNil and an empty
// vaSet are built.
TFormValue Value(TValueType kind)
{
    TFormValue v;
    v.Kind = kind;
    return v;
}
// The kind defaults to vaInt32. Callers pass vaInt8, vaInt16 or vaInt64 to check that the writer
// prints each width the same way.
TFormValue Int(int64_t i, TValueType kind = vaInt32)
{
    TFormValue v = Value(kind);
    v.Int = i;
    return v;
}
TFormValue Float(double f, TValueType kind)
{
    TFormValue v = Value(kind);
    v.Float = f;
    return v;
}
TFormValue Text(const String &s, TValueType kind = vaWString)
{
    TFormValue v = Value(kind);
    v.Text = s;
    return v;
}
// Byte i holds the value i, so n bytes produce the hex digits 00, 01 and so on. Bytes(3) gives
// "000102".
TFormValue Bytes(int n)
{
    TFormValue v = Value(vaBinary);
    for (int i = 0; i < n; ++i) v.Bytes += static_cast<char>(i);
    return v;
}

// Extended and double values are printed with 18 decimals. Single, currency and date values use a
// short form with an s, c or d suffix, and 1e-7 as a single becomes "1E-7s". Text is escaped for
// XML, and CRLF becomes "&#10;". Binary of 31 bytes stays on one line; 40 bytes start with a line
// end and are split into 64 digits and then 16.
TEST(FormExportWriter, ValueTextsByKind)
{
    TFormValue set = Value(vaSet);
    set.Names = {L"fsBold", L"fsItalic"};
    struct Case {
        TFormValue value;
        const wchar_t *text;
    } cases[] = {
        {Int(-5, vaInt8), L"-5"},
        {Int(12345678901, vaInt64), L"12345678901"},
        {Float(1.5, vaExtended), L"1.500000000000000000"},
        {Float(0.1, vaDouble), L"0.100000000000000000"},
        {Float(-2, vaExtended), L"-2.000000000000000000"},
        {Float(0.1, vaSingle), L"0.1s"},
        {Float(12.5, vaCurrency), L"12.5c"},
        {Float(44197.5, vaDate), L"44197.5d"},
        {Float(1e-7, vaSingle), L"1E-7s"},
        {Text(L"a<b & \"c\" 'd'"), L"a&lt;b &amp; &quot;c&quot; &apos;d&apos;"},
        {Text(L"line\r\nbreak", vaUTF8String), L"line&#10;break"},
        {Text(L"clBtnFace", vaIdent), L"clBtnFace"},
        {Value(vaTrue), L"True"},
        {Value(vaFalse), L"False"},
        {Value(vaNil), L"nil"},
        {Value(vaNull), L"null"},
        {set, L"[fsBold, fsItalic]"},
        {Value(vaSet), L"[]"},
        {Bytes(3), L"000102"},
        {Bytes(31), L"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E"},
        // 40 bytes: two pieces of 64 and 16 digits, each after a line end.
        {Bytes(40), L"\r\n000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n2021222324252627"},
    };
    // The object and property names only show up in error messages, so any pair will do here.
    for (const Case &c : cases) EXPECT_EQ(FormValueText(c.value, L"obj", L"Prop"), c.text) << c.text;

    // Kind 99 is none the writer knows. The message names object.property and then the kind
    // number.
    try {
        FormValueText(Value(static_cast<TValueType>(99)), L"btnGo", L"Glyph");
        FAIL() << "an unknown kind must raise";
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), L"Error reading btnGo.Glyph: 99");
    }
}

// frmUpd (TUpdTest) with every kind of property, a panel holding a button, and an unnamed button.
TFormObject SampleForm()
{
    TFormObject root;
    root.ClassName = L"TUpdTest";
    root.Name = L"frmUpd";
    TFormValue style = Value(vaSet);
    style.Names = {L"fsBold"};
    TFormValue lines = Value(vaList);
    lines.Elements = {Text(L"one"), Text(L"two")};
    TFormValue columns = Value(vaCollection);
    // HasIndex with Index 3 makes the writer put "[3]" inside the item tag. The second item has no
    // index, so it gets none.
    TFormCollectionItem first;
    first.HasIndex = true;
    first.Index = 3;
    first.Properties = {{L"Caption", Text(L"File")}, {L"Width", Int(70)}};
    TFormCollectionItem second;
    second.Properties = {{L"Caption", Text(L"Size")}};
    columns.Items = {first, second};
    // One property of each sort the writer handles: text with markup characters, an int16, False,
    // a set, an extended float, a list, a collection and an identifier that names an event.
    root.Properties = {
        {L"Caption", Text(L"Check & <go>")}, {L"Left", Int(17, vaInt16)}, {L"Visible", Value(vaFalse)},
        {L"Font.Style", style},              {L"Scale", Float(1.5, vaExtended)}, {L"Items.Strings", lines},
        {L"Columns", columns},               {L"OnClick", Text(L"FormClick", vaIdent)},
    };
    TFormObject panel;
    panel.ClassName = L"TPanel";
    panel.Name = L"pnl";
    // ffInherited shows up as FilerFlags="inherited" in form mode.
    panel.Flags = ffInherited;
    TFormObject button;
    button.ClassName = L"TButton";
    button.Name = L"btn";
    // ffChildPos is written as a ChildPos="2" attribute rather than as FilerFlags.
    button.Flags = ffChildPos;
    button.ChildPos = 2;
    button.Properties = {{L"Caption", Text(L"OK")}, {L"Tag", Int(4)}};
    panel.Children = {button};
    TFormObject unnamed;
    unnamed.ClassName = L"TButton";
    // An inline child with no name. Form mode writes no Name attribute for it, and language mode
    // has to fall back to its class name.
    unnamed.Flags = ffInline;
    unnamed.Properties = {{L"Left", Int(5)}};
    root.Children = {panel, unnamed};
    return root;
}

// In form mode each element is named after the class. Flags or ChildPos come first, then Name,
// then the scalar properties as attributes. Lists and collections become child elements ahead of
// the child objects, each level is indented by two spaces, lines end with CRLF, and empty elements
// close themselves.
TEST(FormExportWriter, FormModeWritesClassesFlagsAndEveryValue)
{
    const String expected =
        L"<TUpdTest Name=\"frmUpd\" Caption=\"Check &amp; &lt;go&gt;\" Left=\"17\" Visible=\"False\" "
        L"Font.Style=\"[fsBold]\" Scale=\"1.500000000000000000\" OnClick=\"FormClick\">\r\n"
        L"  <Items.Strings>one&#10;two&#10;</Items.Strings>\r\n"
        L"  <Columns>\r\n"
        L"    <item [3] Caption=\"File\" Width=\"70\"/>\r\n"
        L"    <item Caption=\"Size\"/>\r\n"
        L"  </Columns>\r\n"
        L"  <TPanel FilerFlags=\"inherited\" Name=\"pnl\">\r\n"
        L"    <TButton ChildPos=\"2\" Name=\"btn\" Caption=\"OK\" Tag=\"4\"/>\r\n"
        L"  </TPanel>\r\n"
        L"  <TButton FilerFlags=\"inline\" Left=\"5\"/>\r\n"
        L"</TUpdTest>\r\n";
    EXPECT_EQ(FormObjectToXML(SampleForm(), false), expected);
}

// In language mode elements are named after the component, with the class name used when there is
// none. Only text values survive: Left, Visible, the set, the float, the OnClick identifier,
// Width, Tag and the flags all go. An object with nothing left is still written as an empty
// element.
TEST(FormExportWriter, LanguageModeKeepsTextValuesAndNamesElementsAfterComponents)
{
    const String expected =
        L"<frmUpd Caption=\"Check &amp; &lt;go&gt;\">\r\n"
        L"  <Items.Strings>one&#10;two&#10;</Items.Strings>\r\n"
        L"  <Columns>\r\n"
        L"    <item [3] Caption=\"File\"/>\r\n"
        L"    <item Caption=\"Size\"/>\r\n"
        L"  </Columns>\r\n"
        L"  <pnl>\r\n"
        L"    <btn Caption=\"OK\"/>\r\n"
        L"  </pnl>\r\n"
        L"  <TButton/>\r\n"
        L"</frmUpd>\r\n";
    EXPECT_EQ(FormObjectToXML(SampleForm(), true), expected);
}

// The locale separator is set to a comma to show that floats are still written with a dot.
TEST(FormExportWriter, FloatsUseADotAndTheLocaleSeparatorComesBackAfterAnError)
{
    FormatSettings.DecimalSeparator = L',';
    TFormObject o;
    o.ClassName = L"TButton";
    o.Name = L"btnBad";
    o.Properties = {{L"Ratio", Float(0.25, vaDouble)}, {L"Size", Float(2.5, vaSingle)}};
    EXPECT_EQ(FormObjectToXML(o, false), L"<TButton Name=\"btnBad\" Ratio=\"0.250000000000000000\" Size=\"2.5s\"/>\r\n");
    EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
    // An unknown kind makes the writer raise partway through an object. The check after it shows
    // that the comma separator is restored even on that path.
    o.Properties.push_back({L"Glyph", Value(static_cast<TValueType>(42))});
    EXPECT_THROW(FormObjectToXML(o, false), EReadError);
    EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
    // Put the separator back so that later tests do not run with a comma.
    FormatSettings.DecimalSeparator = L'.';
}

// Reads the RT_RCDATA description named TExportTestForm from the test program itself. Each value's
// kind follows the type of the published property on the registered class: the double Ratio
// becomes vaExtended and the int64 Big becomes vaInt64.
TEST(FormExportReader, ValuesTakeTheKindsOfThePublishedProperties)
{
    // Registering the classes first lets the reader find the published property types. For a class
    // that is not registered, values stay text.
    RegisterExportClasses();
    const std::string bytes = ResourceBytes(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(10), L"TExportTestForm");
    ASSERT_FALSE(bytes.empty());
    IXMLDocumentPtr doc = NewXMLDocument();
    ASSERT_TRUE(doc->LoadFromBytes(bytes));
    const TFormObject form = FormObjectFromDescription(DescriptionFormElement(doc));
    // Returns -1 when the property is missing, so an absent property fails each kind check rather
    // than matching one.
    auto kindOf = [](const TFormObject &o, const String &name) {
        for (const TFormProperty &p : o.Properties)
            if (p.Name == name) return static_cast<int>(p.Value.Kind);
        return -1;
    };
    EXPECT_EQ(form.Name, L"ExportForm");
    EXPECT_EQ(kindOf(form, L"Caption"), vaWString);
    EXPECT_EQ(kindOf(form, L"Width"), vaInt16);
    EXPECT_EQ(kindOf(form, L"Color"), vaIdent);
    EXPECT_EQ(kindOf(form, L"Visible"), vaFalse);
    EXPECT_EQ(kindOf(form, L"OnClick"), vaIdent);
    EXPECT_EQ(kindOf(form, L"Font.Style"), vaSet);
    EXPECT_EQ(kindOf(form, L"Font.Name"), vaWString);
    EXPECT_EQ(kindOf(form, L"Font.Height"), vaInt8);
    ASSERT_EQ(form.Children.size(), 3u);
    const TFormObject &panel = form.Children[0];
    EXPECT_EQ(panel.Flags, ffInherited);
    ASSERT_EQ(panel.Children.size(), 2u);
    EXPECT_EQ(kindOf(panel.Children[0], L"Default"), vaTrue);
    EXPECT_EQ(kindOf(panel.Children[0], L"Ratio"), vaExtended);
    EXPECT_EQ(kindOf(panel.Children[0], L"Big"), vaInt64);
    const TFormObject &list = form.Children[1];
    EXPECT_EQ(kindOf(list, L"Items.Strings"), vaList);
    EXPECT_EQ(kindOf(list, L"Columns"), vaCollection);
    EXPECT_EQ(kindOf(list, L"Stamp"), vaDate);
    EXPECT_EQ(kindOf(list, L"Data"), vaBinary);
    // A class nothing registers: its values stay text, so no translatable text is lost.
    EXPECT_EQ(kindOf(form.Children[2], L"Left"), vaWString);
}

// "abc" cannot be stored in the double Ratio, so reading raises EReadError. rfind(...,0)==0 checks
// only the message's prefix. The separator check shows it is restored after this failure as well.
TEST(FormExportReader, AValueItsPropertyCannotHoldIsAReadError)
{
    RegisterExportClasses();
    const std::string bad = R"(<xform><TExportTestForm Name="F"><TExportButton Name="btnBad" Ratio="abc"/></TExportTestForm></xform>)";
    FormatSettings.DecimalSeparator = L',';
    try {
        FormResourceToXMLText(bad, false);
        ADD_FAILURE() << "no error";
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message().rfind(L"Error reading btnBad.Ratio: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
    FormatSettings.DecimalSeparator = L'.';
    // A LanguageResource root holds no form description, so the text result is empty. Input that
    // is not XML gives a null document.
    EXPECT_EQ(FormResourceToXMLText("<LanguageResource/>", true), L"");
    EXPECT_FALSE(FormResourceToXMLDoc("not xml", true));
}

// Only the named RT_RCDATA resource TExportTestForm counts as a form. An integer ID, a name not
// starting with T, a resource that is not a description and a missing name are all rejected.
TEST(FormExportResources, OnlyTextNamedDescriptionsStartingWithTAreForms)
{
    HMODULE self = GetModuleHandleW(nullptr);
    const LPCWSTR rcdata = MAKEINTRESOURCEW(10);
    EXPECT_TRUE(IsFormResource(self, rcdata, L"TExportTestForm"));
    EXPECT_FALSE(IsFormResource(self, rcdata, L"TNotAForm"));
    EXPECT_FALSE(IsFormResource(self, rcdata, L"XFORMDATA"));
    EXPECT_FALSE(IsFormResource(self, rcdata, MAKEINTRESOURCEW(42)));
    EXPECT_FALSE(IsFormResource(self, rcdata, L"TMissing"));
}

// Runs the language-folder load with an export switch in a scratch current folder.
class ExportMode : public testing::Test {
protected:
    // The fixture works inside a scratch folder with an empty Languages subfolder, so export files
    // with default names land in Dir. The message-box hook records each box and answers IDOK, so
    // no dialog blocks the run.
    void SetUp() override
    {
        RegisterExportClasses();
        CreateDirectoryW((Dir / L"Languages").c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, SavedDir);
        SetCurrentDirectoryW(Dir.Path.c_str());
        SavedBox = MessageBoxHook;
        MessageBoxHook = [this](HWND owner, const String &text, const String &caption, unsigned flags) {
            Boxes.push_back({owner, text, caption, flags});
            return IDOK;
        };
    }
    // The hook captures this, so it is restored before the fixture goes away; otherwise later
    // boxes would be pushed into a dead Boxes vector. The current folder goes back before Dir is
    // released.
    void TearDown() override
    {
        MessageBoxHook = SavedBox;
        SetCurrentDirectoryW(SavedDir);
        LanguageMgr()->LoadFiles(String());
    }
    // The folder pattern points into the fixture's own Languages folder, which holds only files
    // the test puts there.
    TLanguageFolderLoad Run(const TParamList &params) { return LoadLanguageFolder(Dir / L"Languages\\*.dat", params); }
    IXMLDocumentPtr Load(const std::wstring &file)
    {
        // Returns null both for a file that cannot be read and for one without a root element, so
        // truthiness means a parsed document with content.
        IXMLDocumentPtr doc = CreateXMLDocFromFile(file);
        return doc && doc->GetDocumentElement() ? doc : nullptr;
    }
    static IXMLNodePtr Path(const IXMLDocumentPtr &doc, const String &path) { return doc->SelectSingleNode(path); }
    static std::vector<String> AttributeNames(const IXMLNodePtr &n)
    {
        std::vector<String> names;
        IXMLNamedNodeMapPtr attrs = n->GetAttributes();
        // A node without an attribute map yields an empty list.
        for (int i = 0; attrs && i < attrs->ItemCount(); ++i) names.push_back(attrs->GetItem(i)->GetNodeName());
        return names;
    }

    struct TBox {
        HWND Owner;
        String Text, Caption;
        unsigned Flags;
    };
    TTempDir Dir;
    wchar_t SavedDir[MAX_PATH];
    TMessageBoxFunc SavedBox;
    std::vector<TBox> Boxes;
};

// The switch may start with - or /, and case does not matter. Text after a colon names the file,
// and an empty name after the colon falls back to the default. Text glued to the switch without a
// colon is taken as the name, so -MakeLangResX writes X. Parameters that are not switches are
// skipped.
TEST_F(ExportMode, SwitchesChooseTheModeAndTheFileInTheCurrentFolder)
{
    struct Case {
        TParamList params;
        const wchar_t *file;   // nullptr: no export
    } cases[] = {
        {{L"-MakeLangRes"}, L"MakeNewLang.dat"},
        {{L"/makeformres"}, L"MakeForms.xml"},
        {{L"-MakeFormRes:forms.xml"}, L"forms.xml"},
        {{L"-MakeLangRes:"}, L"MakeNewLang.dat"},
        {{L"C:\\Product.exe", L"-MakeLangResX"}, L"X"},
        {{L"-auto", L"-automatic"}, nullptr},
        {{L"MakeLangRes"}, nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the single expected box belongs to the export just run.
        Boxes.clear();
        const TLanguageFolderLoad r = Run(c.params);
        if (!c.file) {
            EXPECT_FALSE(r.EndProgram);
            EXPECT_TRUE(Boxes.empty());
            continue;
        }
        // An export ends the program with exit code 0. It shows exactly one information box with
        // no owner window, naming the file.
        EXPECT_TRUE(r.EndProgram) << c.file;
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_TRUE(Load(Dir / c.file)) << c.file;
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, String(L"Make language resource file successfully complete.\r\n") + c.file);
        EXPECT_EQ(Boxes[0].Caption, L"Information");
        EXPECT_EQ(Boxes[0].Flags, static_cast<unsigned>(MB_ICONINFORMATION));
        EXPECT_EQ(Boxes[0].Owner, nullptr);
    }
}

// The language file has a bare LanguageResource root with a single Forms part holding only
// ExportForm. Elements carry only text attributes, an element without text keeps no attributes,
// binary Data is dropped, and the unregistered widget keeps its value as text.
TEST_F(ExportMode, LanguageModeWritesTheFormsPartOfALanguageFile)
{
    ASSERT_TRUE(Run({L"-MakeLangRes"}).EndProgram);
    IXMLDocumentPtr doc = Load(Dir / L"MakeNewLang.dat");
    ASSERT_TRUE(doc);
    IXMLElementPtr root = doc->GetDocumentElement();
    EXPECT_EQ(root->GetNodeName(), L"LanguageResource");
    EXPECT_TRUE(AttributeNames(IXMLNodePtr(root.get())).empty());
    const std::vector<IXMLNodePtr> parts = ChildElements(IXMLNodePtr(root.get()));
    ASSERT_EQ(parts.size(), 1u);
    const std::vector<IXMLNodePtr> forms = ChildElements(parts[0]);
    ASSERT_EQ(forms.size(), 1u) << "one form: the other data resources are no forms";

    IXMLNodePtr form = Path(doc, L"/LanguageResource/Forms/ExportForm");
    ASSERT_TRUE(form);
    EXPECT_EQ(AttributeNames(form), (std::vector<String>{L"Caption", L"Font.Name"}));
    EXPECT_EQ(form->GetAttribute(L"Caption"), L"Export & test");
    IXMLNodePtr cancel = Path(doc, L"/LanguageResource/Forms/ExportForm/CheckPanel/btnCancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(AttributeNames(cancel), std::vector<String>{L"Caption"});
    IXMLNodePtr numbers = Path(doc, L"/LanguageResource/Forms/ExportForm/CheckPanel/btnNumbers");
    ASSERT_TRUE(numbers);
    EXPECT_TRUE(AttributeNames(numbers).empty()) << "only numbers: an element without attributes";
    IXMLNodePtr list = Path(doc, L"/LanguageResource/Forms/ExportForm/lstNews");
    ASSERT_TRUE(list);
    EXPECT_EQ(AttributeNames(list), std::vector<String>{L"Hint"});
    IXMLNodePtr lines = ChildElement(list, L"Items.Strings");
    ASSERT_TRUE(lines);
    // Each list line is written with a trailing \n, the last one included.
    EXPECT_EQ(lines->GetText(), L"first line\nsecond line\n");
    const std::vector<IXMLNodePtr> items = ChildElements(ChildElement(list, L"Columns"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetNodeName(), L"item");
    EXPECT_EQ(AttributeNames(items[0]), std::vector<String>{L"Caption"});
    EXPECT_EQ(items[1]->GetAttribute(L"Caption"), L"Size");
    EXPECT_FALSE(ChildElement(list, L"Data"));
    IXMLNodePtr other = Path(doc, L"/LanguageResource/Forms/ExportForm/wdgOther");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetAttribute(L"Caption"), L"Kept as text");
}

// Form mode keys elements by class name and writes every value, numbers and identifiers included.
TEST_F(ExportMode, FormModeWritesEveryValueUnderClassNames)
{
    ASSERT_TRUE(Run({L"-MakeFormRes:forms.xml"}).EndProgram);
    IXMLDocumentPtr doc = Load(Dir / L"forms.xml");
    ASSERT_TRUE(doc);
    IXMLNodePtr form = Path(doc, L"/LanguageResource/Forms/TExportTestForm");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetAttribute(L"Name"), L"ExportForm");
    EXPECT_EQ(form->GetAttribute(L"Width"), L"424");
    EXPECT_EQ(form->GetAttribute(L"Color"), L"clBtnFace");
    EXPECT_EQ(form->GetAttribute(L"Visible"), L"False");
    EXPECT_EQ(form->GetAttribute(L"OnClick"), L"FormClick");
    EXPECT_EQ(form->GetAttribute(L"Font.Style"), L"[fsBold, fsItalic]");
    EXPECT_EQ(form->GetAttribute(L"Font.Height"), L"-11");
    IXMLNodePtr panel = ChildElement(form, L"TExportPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetAttribute(L"FilerFlags"), L"inherited");
    const std::vector<IXMLNodePtr> buttons = ChildElements(panel);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->GetAttribute(L"Default"), L"True");
    EXPECT_EQ(buttons[0]->GetAttribute(L"Ratio"), L"1.500000000000000000");
    EXPECT_EQ(buttons[0]->GetAttribute(L"Big"), L"12345678901");
    EXPECT_EQ(buttons[1]->GetAttribute(L"Ratio"), L"0.100000000000000000");
    IXMLNodePtr list = ChildElement(form, L"TExportList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetAttribute(L"Stamp"), L"44197.5d");
    String hex;
    // The writer may break long binary onto several lines. Stripping control characters and spaces
    // leaves the 80 hex digits of the 40 bytes.
    for (wchar_t c : list->GetAttribute(L"Data"))
        if (c > L' ') hex += c;
    EXPECT_EQ(hex, L"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627");
    const std::vector<IXMLNodePtr> items = ChildElements(ChildElement(list, L"Columns"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetAttribute(L"Width"), L"70");
}

TEST_F(ExportMode, AFailingSaveIsReportedAndEndsWithAnErrorCode)
{
    // The target lies in a subfolder that does not exist, so saving fails. The test expects an
    // error box naming the path, a nonzero exit code and no file left behind.
    const String target = Dir / L"missing\\out.dat";
    const TLanguageFolderLoad r = Run({L"-MakeLangRes:" + target});
    EXPECT_TRUE(r.EndProgram);
    EXPECT_NE(r.ExitCode, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, L"Error");
    EXPECT_EQ(Boxes[0].Flags, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_NE(Boxes[0].Text.find(target), String::npos) << Boxes[0].Text;
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The exported file, given an Id and a name and with texts changed, translates the window.
TEST_F(ExportMode, AnExportedFileWithIdAndNameTranslatesTheForm)
{
    ASSERT_TRUE(Run({L"-MakeLangRes"}).EndProgram);
    IXMLDocumentPtr doc = Load(Dir / L"MakeNewLang.dat");
    ASSERT_TRUE(doc);
    IXMLElementPtr root = doc->GetDocumentElement();
    // An Id and a name are added to the exported file before it is loaded, the two things this
    // test adds to make it usable as a translation.
    root->SetAttribute(L"Id", L"DEU");
    root->SetAttribute(L"name", L"Deutsch");
    Path(doc, L"/LanguageResource/Forms/ExportForm/CheckPanel/btnCancel")->SetAttribute(L"Caption", L"Abbrechen");
    Path(doc, L"/LanguageResource/Forms/ExportForm")->SetAttribute(L"Caption", L"Export und Test");
    Path(doc, L"/LanguageResource/Forms/ExportForm/lstNews/Items.Strings")->SetText(L"erste Zeile\nzweite Zeile\n");
    ChildElements(ChildElement(Path(doc, L"/LanguageResource/Forms/ExportForm/lstNews"), L"Columns"))[0]
        ->SetAttribute(L"Caption", L"Datei");
    // Saved into the Languages folder with code page 65001 (UTF-8), where LoadFiles will find it.
    doc->Save(Dir / L"Languages\\deutsch.dat", ofIndent, 65001);

    ASSERT_EQ(LanguageMgr()->LoadFiles(Dir / L"Languages\\*.dat"), 1);
    // The lower-case "deu" selects the file whose Id is "DEU".
    ASSERT_TRUE(SelectLanguageById(L"deu"));
    // The form is built by hand with the same component names as the resource. btnCancel's owner
    // is the form, not the panel, yet the CheckPanel/btnCancel element still reaches it.
    TForm *form = Create<TForm>(nullptr);
    form->SetName(L"ExportForm");
    form->SetCaption(L"Export & test");
    auto *panel = Create<TExportPanel>(form);
    panel->SetName(L"CheckPanel");
    auto *cancel = Create<TExportButton>(form);
    cancel->SetName(L"btnCancel");
    cancel->SetCaption(L"Cancel");
    auto *list = Create<TExportList>(form);
    list->SetName(L"lstNews");
    // Both texts describe the same two lines; the translated text uses \n, and the check below
    // expects it to end up as two items.
    list->Items()->SetText(L"first line\r\nsecond line\r\n");
    for (const wchar_t *c : {L"File", L"Size"}) static_cast<TExportColumn *>(list->Columns()->Add())->Caption = c;

    EXPECT_TRUE(LangMgrTranslateForm(form));
    EXPECT_EQ(form->Caption(), L"Export und Test");
    EXPECT_EQ(cancel->Caption(), L"Abbrechen");
    EXPECT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Items()->Get(0), L"erste Zeile");
    EXPECT_EQ(static_cast<TExportColumn *>(list->Columns()->Items(0))->Caption, L"Datei");
    // The second column's caption was not edited in the file, so it keeps its original text.
    EXPECT_EQ(static_cast<TExportColumn *>(list->Columns()->Items(1))->Caption, L"Size");
    form->Free();
}

// The shipped English file is composed from the module's texts and forms.
TEST_F(ExportMode, AComposedLanguageFileCarriesEveryTextAndTheForms)
{
    // Builds the file from the program's own texts and forms. The Strings part must hold one
    // element per entry of UpdateTextTable, and after the file is selected each key must yield its
    // default text.
    IXMLDocumentPtr doc = ComposeLanguageFile(L"ENU", L"English", 1033);
    ASSERT_TRUE(SaveXMLDocUTF8(doc, Dir / L"Languages\\ENU.dat"));
    ASSERT_TRUE(Path(doc, L"/LanguageResource/Forms/ExportForm"));
    ASSERT_EQ(LanguageMgr()->LoadFiles(Dir / L"Languages\\*.dat"), 1);
    ASSERT_TRUE(SelectLanguageById(L"enu"));
    EXPECT_EQ(LanguageMgr()->Current->Name, L"English");
    IXMLNodePtr strings = Path(doc, L"/LanguageResource/Strings");
    ASSERT_TRUE(strings);
    EXPECT_EQ(ChildElements(strings).size(), std::size(UpdateTextTable));
    for (const TUpdateTextDef &t : UpdateTextTable) EXPECT_EQ(LangMgrGetString(t.Key, L"?"), t.Default) << t.Key;
}

} // namespace
