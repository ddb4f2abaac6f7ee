// The checker of form descriptions: every embedded description of the program resolves, and
// the mistakes a description can carry are each reported where they are.
#include "FSXMLPersistent.h"
#include "FormClasses.h"
#include "FormLint.h"
#include <gtest/gtest.h>

TEST(FormLint, EveryEmbeddedDescriptionResolves)
{
    // Checks every embedded description against its class and returns one "<class>: <problem>"
    // line per finding.
    const std::vector<String> problems = LintEmbeddedFormData();
    // The only finding: an RCDATA resource named after a class that is no description.
    EXPECT_EQ(problems, (std::vector<String>{L"TGadget: not an xform document"}));
}

TEST(FormLint, MistakesAreReportedWithTheirPath)
{
    struct {
        const char *Body;   // inside <xform><TTestRoot>...</TTestRoot></xform>
        std::vector<String> Problems;
    } cases[] = {
        {R"(<TWidget Name="A" Caption="x" Kind="wkFancy" Font.Style="[fsBold]" OnClick="ButtonClick" Buddy="B"/><TWidget Name="B" Partner="frmOther.Edit1"/>)",
         {}},
        {R"(<TWidget Name="A" Captoin="x"/>)", {L"TTestRoot.A.Captoin: Property Captoin does not exist"}},
        {R"(<TWidget Name="A" Kind="wkTiny" Font.Style="[fsWide]"/>)",
         {L"TTestRoot.A.Kind: Invalid property value", L"TTestRoot.A.Font.Style: Invalid property value"}},
        {R"(<TWidget Name="A" Ratio="1.5"/>)",
         {L"TTestRoot.A.Ratio: float and date values are read in the locale's format: not in descriptions"}},
        {R"(<TWidget Name="A" Buddy="Nobody" Partner="G"/><TGadget Name="G"/><TWidget Name="B" Buddy="G"/>)",
         {L"TTestRoot.A.Buddy: Component Nobody not found", L"TTestRoot.B.Buddy: Invalid property value"}},
        {R"(<TWidget Name="A" OnClick="CodeHandler" OnCode="Missing"/>)",
         {L"TTestRoot.A.OnClick: Invalid property value", L"TTestRoot.A.OnCode: Invalid property value"}},
        {R"(<TNope Name="X"/>)", {L"TTestRoot.X: Class TNope not found"}},
        {R"(<TWidget Name="A"/><TWidget Name="a"/><TWidget Name="1b"/>)",
         {L"TTestRoot.a: A component named a already exists", L"TTestRoot.1b: '1b' is not a valid component name"}},
        {R"(<TWidget Name="A"><Caption>x</Caption><Tag2 ValueType="Integer">1</Tag2></TWidget>)",
         {L"TTestRoot.A.Caption: not read: a property element needs a ValueType or a ClassName"}},
        {R"(<TWidget Name="A" Data="1"><Data ValueType="Date">1/1/2020</Data><Mode ValueType="Ident">Fast</Mode></TWidget>)",
         {L"TTestRoot.A.Data: custom properties are read from child elements only",
          L"TTestRoot.A.Data: float and date values are read in the locale's format: not in descriptions"}},
        {R"(<TWidget Name="A"><Data ValueType="List" DataType="Integer">1&#10;x</Data></TWidget>)",
         {L"TTestRoot.A.Data: 'x' is not a valid integer value"}},
        {R"(<TWidget Name="A"><Items ClassName="TWidgetItems"><Item Caption="a"/><Item Captoin="b"/></Items></TWidget>)",
         {L"TTestRoot.A.Items[1].Captoin: Property Captoin does not exist"}},
        {R"(<TWidget Name="A" Fixed="1" Caption.X="1"><Nope ClassName="TFont"/></TWidget>)",
         {L"TTestRoot.A.Fixed: Property is read-only", L"TTestRoot.A.Caption.X: Invalid property path",
          L"TTestRoot.A.Nope: Property Nope does not exist"}},
        {R"(<TWidget Name="A"><Font ClassName="TFont" Nme="x"/></TWidget>)", {L"TTestRoot.A.Font.Nme: Property Nme does not exist"}},
    };
    // Each case's body is checked as the content of a TTestRoot form element, so every path starts
    // with "TTestRoot.".
    for (auto &c : cases) {
        SCOPED_TRACE(c.Body);
        const std::string xml = std::string("<xform><TTestRoot>") + c.Body + "</TTestRoot></xform>";
        // An empty list means the body passed; otherwise the findings must match in order, e.g.
        // "a" after "A" is a duplicate because names compare case-insensitively.
        EXPECT_EQ(LintFormDescription(CreateXMLDocFromXML(xml), TTestRoot::StaticClass()), c.Problems);
    }
}

TEST(FormLint, TheFormElementAndLevels)
{
    // Lints an XML literal against the given root class.
    auto lint = [](const char *Xml, TClass Root) { return LintFormDescription(CreateXMLDocFromXML(Xml), Root); };
    // The form element must be named after the class being checked.
    EXPECT_EQ(lint("<xform><TOther/></xform>", TTestRoot::StaticClass()),
              (std::vector<String>{L"TTestRoot: the form element TOther does not name the class"}));
    // A TDataRoot description without PixelsPerInch is reported even when it has nothing else
    // wrong.
    EXPECT_EQ(lint("<xform><TDataRoot/></xform>", TDataRoot::StaticClass()),
              (std::vector<String>{L"TDataRoot: PixelsPerInch missing (the design resolution)"}));
    // A document whose root element is not xform is rejected as a whole.
    EXPECT_EQ(lint("<LanguageResource/>", TDataRoot::StaticClass()), (std::vector<String>{L"TDataRoot: not an xform document"}));
    // A lower level sees the names of the levels above it; repeating one needs the inherited flag.
    EXPECT_EQ(lint(R"(<xform><TDataRootEx PixelsPerInch="96"><TWidget Name="Button3" Buddy="Edit1"/><TWidget Name="Edit1"/></TDataRootEx></xform>)",
                   TDataRootEx::StaticClass()),
              (std::vector<String>{L"TDataRootEx.Edit1: A component named Edit1 already exists"}));
}
