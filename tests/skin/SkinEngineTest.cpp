// The engine over a skin folder: first loaded wins, lookups and misses, discarded documents,
// names resolved only against the skin folder, and reloads with their callbacks.
#include "AppCore.h"
#include "SkinTestUtil.h"
#include "WideFileUtils.h"
#include <algorithm>
#include <vector>

namespace {

// "button" differs from "Button" only in letter case. The tests expect the red first entry to win,
// so names compare without regard to case.
const char *kControls = "<Skin><Item name=\"Button\"><Part><State Width=\"4\" Height=\"4\"><Color>clRed</Color></State></Part></Item>"
                        "<Item name=\"Default\"><Part/></Item>"
                        "<Item name=\"button\"><Part><State><Color>clGreen</Color></State></Part></Item></Skin>";
// Redefines Button in blue, so the colour shows which document supplied it. "Other" has no rival.
const char *kExtra = "<Skin><Item name=\"Button\"><Part><State Width=\"4\" Height=\"4\"><Color>clBlue</Color></State></Part></Item>"
                     "<Item name=\"Other\"><Part/></Item></Skin>";

TColor ButtonColour(TFSSkinEngine *engine)
{
    TSkinItemPart *part = engine->GetPart(L"Button", 0);
    // clNone marks a missing item or part.
    return part ? part->GetColor() : clNone;
}

// The folder is set after the reader is installed, so the reader's Loads counter includes the
// preload of "Controls" that this triggers.
TCountingReader *UseCountingReader(TSkinFolder &f)
{
    auto *reader = new TCountingReader;
    f.Engine->SetReader(reader);
    reader->SetFolder(f.Dir.Path);
    return reader;
}

} // namespace

TEST(SkinEngine, FirstLoadedWinsAndAReloadInAnotherOrderFlipsIt)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    f.Doc(L"Extra", kExtra);
    TCountingReader *reader = UseCountingReader(f);
    EXPECT_EQ(reader->Loads, 1);   // the reload preloaded "Controls"
    ASSERT_EQ(f.Engine->Files.size(), 1u);
    ASSERT_TRUE(f.Engine->LoadSkinFile(L"Extra"));
    EXPECT_EQ(ButtonColour(f.Engine.get()), clRed);   // also the second "button" of Controls was skipped
    EXPECT_NE(f.Engine->FindItem(L"other"), nullptr);  // the rest of the later document still counts
    // The three items are Button and Default from "Controls" and Other from "Extra". The second
    // "button" and Extra's Button are skipped.
    EXPECT_EQ(f.Engine->Items.Count(), 3);
    EXPECT_EQ(reader->Loads, 2);   // no "Button.xml" was read for a loaded item

    f.Engine->PreloadNames.Clear();
    // Reversing the preload order makes "Extra" load first, so its blue Button wins after the
    // reload.
    f.Engine->PreloadNames.Add(L"Extra");
    f.Engine->PreloadNames.Add(L"Controls");
    f.Engine->Reload();
    EXPECT_EQ(ButtonColour(f.Engine.get()), clBlue);
    EXPECT_EQ(f.Engine->Files.size(), 2u);
    EXPECT_EQ(f.Engine->Files[0]->FileName, L"Extra");
}

TEST(SkinEngine, LookupsCacheHitsAndReadMissesEveryTime)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    TCountingReader *reader = UseCountingReader(f);
    // Loads counted so far, including the preload, so later reads are measured from this point.
    const int base = reader->Loads;
    TSkinItem *button = f.Engine->FindItem(L"Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(f.Engine->LastItem, button);
    EXPECT_EQ(f.Engine->LastName, L"Button");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(f.Engine->FindItem(L"Nowhere"), nullptr);
        EXPECT_EQ(reader->Loads, base + i);   // a name no document defines is read for at every call
        EXPECT_EQ(f.Engine->LastItem, button); // and leaves the cache alone
    }
    // An empty name returns null without reading a document.
    EXPECT_EQ(f.Engine->FindItem(L""), nullptr);
    EXPECT_EQ(reader->Loads, base + 3);
    // FindCachedItem with an empty name yields the "Default" item.
    EXPECT_EQ(f.Engine->FindCachedItem(L"")->Name, L"Default");
    // The lookup ignores case, and LastName takes the spelling that was asked for, not the item's
    // own.
    EXPECT_EQ(f.Engine->FindCachedItem(L"BUTTON"), button);
    EXPECT_EQ(f.Engine->LastName, L"BUTTON");
    // A part id the item lacks gives null, as does an unknown item.
    EXPECT_EQ(f.Engine->GetPart(L"Button", 7), nullptr);
    EXPECT_EQ(f.Engine->GetPart(L"Nowhere", 0), nullptr);
}

TEST(SkinEngine, ABadColourDiscardsItsWholeDocumentAndNoOther)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    // the second "Spare" finds the first in this very document, which the cache then holds
    f.Doc(L"Bad", "<Skin><Item name=\"Spare\"><Part/></Item><Item name=\"Button\"/><Item name=\"Spare\"/>"
                  "<Item name=\"Late\"><Part><State><Color>notacolour</Color></State></Part></Item></Skin>");
    f.Doc(L"BadAttr", "<Skin><Item name=\"First\"><Part/></Item><Item name=\"Second\"><Part TransparentColor=\"clNope\"/></Item></Skin>");
    f.Open();
    // The item count and the live-instance count are snapshotted so the test can prove that no
    // item from a rejected document survives, not even one created before the bad entry was
    // reached.
    const int items = f.Engine->Items.Count();
    const int alive = TSkinItem::InstanceCount();
    EXPECT_FALSE(f.Engine->LoadSkinFile(L"Bad"));
    EXPECT_FALSE(f.Engine->LoadSkinFile(L"BadAttr"));
    EXPECT_EQ(f.Engine->Items.Count(), items);
    EXPECT_EQ(TSkinItem::InstanceCount(), alive);
    EXPECT_EQ(f.Engine->Files.size(), 1u);
    // Items before the bad entry, and items after it, are all gone from the cache.
    for (const wchar_t *name : {L"Spare", L"Late", L"First", L"Second"}) EXPECT_EQ(f.Engine->FindCachedItem(name), nullptr) << Narrow(name);
    EXPECT_EQ(ButtonColour(f.Engine.get()), clRed);
}

TEST(SkinEngine, RelativeNamesResolveOnlyAgainstTheSkinFolder)
{
    TTempDir current;
    TFixtureSkin stray(current.Path);
    stray.WriteDocument(L"Button", "<Skin><Item name=\"Button\"><Graphic Name=\"stray.png\"/><Part/></Item></Skin>");
    stray.WriteSolidImage(L"stray.png", 2, 2, clRed);
    const String before = GetCurrentDir();
    // The current folder now holds a Button.xml and a stray.png, so any lookup that fell back to
    // it would succeed.
    ASSERT_TRUE(SetCurrentDir(ExcludeTrailingPathDelimiter(current.Path)));

    TSkinFolder f;
    // no skin folder yet: nothing loads, not even from the current folder
    EXPECT_EQ(f.Engine->FindItem(L"Button"), nullptr);
    // With no skin folder, a relative graphic name resolves to nothing.
    EXPECT_EQ(f.Engine->Reader()->LoadGraphic(L"stray.png", L"", ikBitmap, L""), nullptr);
    // a skin folder without the document: still not taken from the current folder
    f.Doc(L"Controls", "<Skin><Item name=\"Panel\"><Graphic Name=\"stray.png\"/><Part><State Width=\"2\" Height=\"2\"/></Part></Item></Skin>");
    f.Open();
    EXPECT_EQ(f.Engine->FindItem(L"Button"), nullptr);
    TSkinItem *panel = f.Engine->FindItem(L"Panel");
    ASSERT_NE(panel, nullptr);
    // Panel names stray.png, which is not in the skin folder, so its state has no bitmap.
    EXPECT_EQ(panel->GetPart(0)->StateAt(0)->GetBitmap(), nullptr);
    // absolute paths still load
    EXPECT_TRUE(f.Engine->LoadSkinFile(current / L"Button.xml"));
    EXPECT_NE(f.Engine->FindCachedItem(L"Button"), nullptr);
    TOwned<TGraphic> image(f.Engine->Reader()->LoadGraphic(current / L"stray.png", L"", ikBitmap, L""));
    EXPECT_NE(dynamic_cast<TBitmap *>(image.get()), nullptr);

    SetCurrentDir(before);
}

// A relative name with no skin folder gives empty text. Drive and UNC paths are returned
// unchanged. The second argument is a folder that relative names are joined to. A trailing
// backslash on the folder is not doubled, and ".." is kept as written rather than collapsed.
TEST(SkinEngine, FolderReaderPaths)
{
    TFSFileSkinReader reader;
    EXPECT_EQ(reader.ResolvePath(L"a.png"), L"");
    EXPECT_EQ(reader.ResolvePath(L"C:\\x\\a.png"), L"C:\\x\\a.png");
    EXPECT_EQ(reader.ResolvePath(L"\\\\srv\\share\\a.png"), L"\\\\srv\\share\\a.png");
    EXPECT_EQ(reader.ResolvePath(L"a.png", L"D:\\doc"), L"D:\\doc\\a.png");
    reader.SkinFolder = L"C:\\App\\Skin\\Default\\";   // the converter's form, with a trailing backslash
    EXPECT_EQ(reader.ResolvePath(L"Button.xml"), L"C:\\App\\Skin\\Default\\Button.xml");
    EXPECT_EQ(reader.ResolvePath(L"a.png", L"Sub"), L"C:\\App\\Skin\\Default\\Sub\\a.png");
    EXPECT_EQ(reader.ResolvePath(L"img\\a.png"), L"C:\\App\\Skin\\Default\\img\\a.png");
    reader.SkinFolder = L"C:\\App\\Skin\\Blue";
    EXPECT_EQ(reader.ResolvePath(L"..\\Default\\a.png"), L"C:\\App\\Skin\\Blue\\..\\Default\\a.png");
}

namespace {

// Records the callbacks it receives and reads a part it fetched before the reload.
class TRegistrant : public TObject {
public:
    TRegistrant(std::vector<std::string> &Log, const char *Name) : FLog(Log), FName(Name) {}
    void SkinChanged(TFSSkinEngine *Engine, int Phase)
    {
        // Each entry is the name followed by the phase, for example "B0", so the log shows both
        // the order of calls and the phase.
        FLog.push_back(FName + std::to_string(Phase));
        if (Held) {
            HeldColour = Held->GetColor();   // still valid: the old skin is alive until the end
            ItemsAlive = TSkinItem::InstanceCount();
        }
        // Throws in phase 0 only, so the test can check whether the same registrant still gets
        // phase 1.
        if (Raise && Phase == 0) throw Exception(L"registrant failed");
        // Drop is removed from inside a callback, which shows that the engine tolerates the list
        // changing during dispatch.
        if (Drop && Phase == 0) Engine->UnregisterSkinCallback(*Drop);
    }
    // Events built from the same object and method compare equal, which is why a second
    // registration of b is refused and a later unregister finds the entry.
    TSkinChangeEvent Callback() { return TSkinChangeEvent(this, &TRegistrant::SkinChanged); }

    TSkinItemPart *Held = nullptr;
    TColor HeldColour = clNone;
    int ItemsAlive = 0;
    bool Raise = false;
    const TSkinChangeEvent *Drop = nullptr;

private:
    std::vector<std::string> &FLog;
    std::string FName;
};

// Stands in for the application's exception handler, so a callback's exception can be counted
// instead of being reported.
class TExceptionRecorder : public TObject {
public:
    void Handle(TObject *Sender)
    {
        ++Count;
        LastSender = Sender;
    }
    int Count = 0;
    TObject *LastSender = nullptr;
};

} // namespace

TEST(SkinEngine, ReloadCallsEveryRegistrantTwiceWithTheOldSkinAlive)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    f.Open();
    std::vector<std::string> log;
    TRegistrant a(log, "A"), b(log, "B"), c(log, "C");
    EXPECT_TRUE(f.Engine->RegisterSkinCallback(a.Callback()));
    EXPECT_TRUE(f.Engine->RegisterSkinCallback(b.Callback()));
    EXPECT_TRUE(f.Engine->RegisterSkinCallback(c.Callback()));
    // A duplicate registration returns false and does not add an entry, so the count stays at 3.
    EXPECT_FALSE(f.Engine->RegisterSkinCallback(b.Callback()));
    EXPECT_EQ(f.Engine->CallbackCount(), 3);
    b.Held = f.Engine->GetPart(L"Button", 0);
    ASSERT_NE(b.Held, nullptr);
    const int itemsBefore = TSkinItem::InstanceCount();

    // the new skin's Button is blue
    f.Doc(L"Controls", kExtra);
    f.Engine->Reload();
    // All registrants get phase 0 in registration order, then all get phase 1.
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "B0", "C0", "A1", "B1", "C1"}));
    EXPECT_EQ(b.HeldColour, clRed);
    // Inside the callbacks the old and new items exist together, so the count exceeds the count
    // before the reload.
    EXPECT_GT(b.ItemsAlive, itemsBefore);   // old and new items both alive inside the callbacks
    EXPECT_EQ(TSkinItem::InstanceCount(), itemsBefore - 2 + 2);   // the old two freed, the new two alive
    EXPECT_EQ(ButtonColour(f.Engine.get()), clBlue);

    EXPECT_TRUE(f.Engine->UnregisterSkinCallback(a.Callback()));
    // A second unregister finds nothing and returns false.
    EXPECT_FALSE(f.Engine->UnregisterSkinCallback(a.Callback()));
    f.Engine->UnregisterSkinCallback(b.Callback());
    f.Engine->UnregisterSkinCallback(c.Callback());
}

TEST(SkinEngine, ARaisingCallbackLetsTheOthersRun)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    f.Open();
    TExceptionRecorder recorder;
    const TNotifyEvent saved = ApplicationHandleException;
    // Swapped for the test and restored before the assertions, so a failing check cannot leave the
    // recorder installed.
    ApplicationHandleException = TNotifyEvent(&recorder, &TExceptionRecorder::Handle);
    std::vector<std::string> log;
    TRegistrant a(log, "A"), b(log, "B"), c(log, "C"), d(log, "D");
    a.Raise = true;
    const TSkinChangeEvent dropped = d.Callback();
    b.Drop = &dropped;   // B removes D during phase 0: D is not called any more
    for (TRegistrant *r : {&a, &b, &c, &d}) f.Engine->RegisterSkinCallback(r->Callback());
    c.Held = f.Engine->GetPart(L"Button", 0);

    f.Doc(L"Controls", kExtra);
    EXPECT_TRUE(f.Engine->Reload());
    ApplicationHandleException = saved;
    // A still gets phase 1 after raising in phase 0. D, removed by B in phase 0, is called in
    // neither phase.
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "B0", "C0", "A1", "B1", "C1"}));
    EXPECT_EQ(recorder.Count, 1);
    // The exception reaches the handler once, with the engine as the sender.
    EXPECT_EQ(recorder.LastSender, f.Engine.get());
    EXPECT_EQ(c.HeldColour, clRed);
    EXPECT_EQ(ButtonColour(f.Engine.get()), clBlue);
    EXPECT_EQ(f.Engine->CallbackCount(), 3);
}

TEST(SkinEngine, SameFolderTextDoesNotReloadOtherLetterCaseDoes)
{
    TSkinFolder f;
    f.Doc(L"Controls", kControls);
    std::vector<std::string> log;
    TRegistrant a(log, "A");
    f.Engine->RegisterSkinCallback(a.Callback());
    // The first switch reloads, logging phase 0 and phase 1.
    f.Engine->SetSkinFolder(f.Dir.Path);
    EXPECT_EQ(log.size(), 2u);
    // Identical folder text is ignored: no callbacks are logged.
    f.Engine->SetSkinFolder(f.Dir.Path);
    EXPECT_EQ(log.size(), 2u);
    String upper = f.Dir.Path;
    for (wchar_t &ch : upper) ch = (wchar_t)towupper(ch);
    // Changing only the letter case of the path counts as a new folder and reloads, even though it
    // is the same folder on disk.
    f.Engine->SetSkinFolder(upper);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(ButtonColour(f.Engine.get()), clRed);   // the same folder under another spelling

    // the reload's own callback and notifications run after the preloads
    struct TSeen {
        int Calls = 0;
        bool ButtonLoaded = false;
    } seen;
    // The callback receives the two numbers 1 and 2, summed into 3. Finding Button cached inside
    // the callback shows that the preloads ran first.
    f.Engine->Reload(1, 2, true, [](void *data, TFSSkinEngine *engine, intptr_t a, intptr_t b) {
        auto *s = static_cast<TSeen *>(data);
        s->Calls += (int)(a + b);
        s->ButtonLoaded = engine->FindCachedItem(L"Button") != nullptr;
    }, &seen);
    EXPECT_EQ(seen.Calls, 3);
    EXPECT_TRUE(seen.ButtonLoaded);
    // With false as the third argument, the test expects no document to be loaded.
    f.Engine->Reload(0, 0, false, nullptr, nullptr);
    EXPECT_TRUE(f.Engine->Files.empty());
    f.Engine->UnregisterSkinCallback(a.Callback());
}

TEST(SkinEngine, SelectSkinAndEnumSkinsUseTheProgramsSkinFolder)
{
    const String root = GetAppFilePath(L"Skin");
    // Records whether the program's Skin folder existed, so cleanup removes it only if the test
    // created it.
    const bool hadRoot = DirectoryExists(root);
    CreateDir(root);
    CreateDir(root + L"\\TestBlue");
    TSkinFolder f;
    auto *reader = static_cast<TFSFileSkinReader *>(f.Engine->Reader());
    EXPECT_TRUE(reader->SelectSkin(L"TestBlue"));
    EXPECT_EQ(reader->SkinFolder, root + L"\\TestBlue");
    EXPECT_EQ(reader->SkinName, L"TestBlue");
    EXPECT_FALSE(reader->SelectSkin(L"NoSuchSkin"));
    // SelectSkin returns false for a missing folder but still stores that path as the skin folder.
    EXPECT_EQ(reader->SkinFolder, root + L"\\NoSuchSkin");   // a missing folder still becomes current
    // A full path to the fixture folder is accepted as well.
    EXPECT_TRUE(reader->SelectSkin(ExcludeTrailingPathDelimiter(f.Dir.Path)));
    std::vector<String> names;
    // The callback appends each name it receives and returns true.
    const int n = reader->EnumSkins(0, 0, [](void *data, const String &name, const String &, intptr_t, intptr_t) {
        static_cast<std::vector<String> *>(data)->push_back(name);
        return true;
    }, &names);
    EXPECT_EQ(n, (int)names.size());
    // TestBlue is listed even though the fixture folder is the current skin, so the enumeration
    // walks the program's Skin folder.
    EXPECT_NE(std::find(names.begin(), names.end(), String(L"TestBlue")), names.end());
    RemoveDir(root + L"\\TestBlue");
    if (!hadRoot) RemoveDir(root);
}
