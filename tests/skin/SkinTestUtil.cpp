/*
 * Support for the skin tests: a global gtest environment starts the units before all tests and
 * stops them after. The folder helper wraps XML into a one-item document and loads it through its
 * engine.
 */
#include "SkinTestUtil.h"
#include "UnitInit.h"

namespace {

// GDI+ and the global skin engine start with the units, as in the programs.
class TUnitsEnvironment : public testing::Environment {
public:
    void SetUp() override { InitializeUnits(); }
    void TearDown() override { FinalizeUnits(); }
};

testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

} // namespace

TSkinItem *TSkinFolder::LoadItem(const std::wstring &Name, const std::string &ItemXml, const std::string &ItemAttrs)
{
    Doc(Name, "<Skin><Item name=\"" + Narrow(Name) + "\" " + ItemAttrs + ">" + ItemXml + "</Item></Skin>");
    // Opens the folder only while the reader has no folder yet, so later items reuse the folder
    // that is already open.
    if (Engine->Reader() && static_cast<TFSFileSkinReader *>(Engine->Reader())->SkinFolder.empty()) Open();
    return Engine->FindItem(Name);
}

std::string Narrow(const std::wstring &s)
{
    return WideToUtf8(s);
}
