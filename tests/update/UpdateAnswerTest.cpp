/*
 * Tests parsing of the update server's XML answer into a TUpdateResponse, along with its HTML
 * rendering of what's new, version comparison, file version reading and URL formatting. It also
 * covers how TSkyfetchMgr handles finished checks. Parse wraps LoadFromXML and fails the test when
 * loading fails. The answer tests expect element names to match in any letter case and each
 * element child of WhatNews to become one item, whatever its own name. An unusable answer must
 * clear earlier values rather than throw. CheckDone is driven directly with prepared documents, so
 * the status mapping is checked without a network.
 */
#include "SkyfetchMgr.h"
#include "TestFolder.h"
#include "UpdateVersion.h"
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TUpdateResponse> Parse(const std::string &xml)
{
    auto r = std::make_unique<TUpdateResponse>();
    // The XML goes into the failure message so that a failing case shows its input.
    EXPECT_TRUE(r->LoadFromXML(xml)) << xml;
    return r;
}

TEST(UpdateAnswer, ValuesInAnyLetterCaseAndOnlyElementEntries)
{
    // Comments, text nodes and unknown elements are mixed in to show they are skipped. Only the
    // two element children of whatnews become items, in document order.
    std::unique_ptr<TUpdateResponse> rp = Parse(
        "<?xml version=\"1.0\"?>\n<Answer><EXEURL>http://h/dl/setup.exe</EXEURL><other>x</other>"
        "<whatnews><!-- newest first -->text<Item><version>2.0.0.0</version><TEXT>New A</TEXT><Extra/></Item>"
        "<entry><Version>1.9.0.0</Version></entry></whatnews></Answer>");
    TUpdateResponse &r = *rp;
    EXPECT_EQ(r.ExeUrl, L"http://h/dl/setup.exe");
    ASSERT_EQ(r.Items.Count(), 2);
    EXPECT_EQ(r.Items.Items(0)->Version, L"2.0.0.0");
    EXPECT_EQ(r.Items.Items(0)->Text, L"New A");
    EXPECT_EQ(r.Items.Items(1)->Version, L"1.9.0.0");
    // An item without a Text element gets empty text rather than failing the load.
    EXPECT_EQ(r.Items.Items(1)->Text, L"");
    EXPECT_EQ(r.LatestVersion(), L"2.0.0.0");
    std::vector<String> seen;
    for (TUpdateVersionItem *item : r.Items) seen.push_back(item->Version);
    EXPECT_EQ(seen, (std::vector<String>{L"2.0.0.0", L"1.9.0.0"}));
    // The enumerator is expected to step over exactly the two items: MoveNext returns true twice,
    // then false.
    TUpdateVersionListEnumerator e = r.Items.GetEnumerator();
    EXPECT_TRUE(e.MoveNext());
    EXPECT_TRUE(e.MoveNext());
    EXPECT_FALSE(e.MoveNext());
}

TEST(UpdateAnswer, NoExeUrlMeansNoNewerVersion)
{
    std::unique_ptr<TUpdateResponse> rp = Parse("<r><WhatNews><a><Version>3</Version></a><b><Version>2</Version></b>"
                              "<c><Version>1</Version></c></WhatNews></r>");
    TUpdateResponse &r = *rp;
    EXPECT_EQ(r.ExeUrl, L"");
    EXPECT_EQ(r.Items.Count(), 3);
    // LatestVersion gives the first item's version, "3" here; an empty response gives an empty
    // string.
    EXPECT_EQ(r.LatestVersion(), L"3");
    EXPECT_EQ(TUpdateResponse().LatestVersion(), L"");
}

TEST(UpdateAnswer, NoUpdateAnswerIsAFailureNotAnException)
{
    // Each input either fails to parse or lacks a WhatNews element. The third is valid XML with an
    // ExeUrl, so a URL alone is not enough.
    const char *bad[] = {
        "<html><head><title>Hotel Wi-Fi</title></head><body><p>Please log in</p></body></html>",  // captive portal
        "<!DOCTYPE html><html><body><p>Log in<br></body></html>",                                // not even XML
        "<r><ExeUrl>http://h/setup.exe</ExeUrl></r>",                                           // no WhatNews
        "",
        "\xff\xfe garbage",
    };
    for (const char *xml : bad) {
        SCOPED_TRACE(xml);
        TUpdateResponse r;
        // Values are planted before each load to prove that a failed load clears them.
        r.ExeUrl = L"http://old/";
        r.Items.Add()->Version = L"old";
        EXPECT_FALSE(r.LoadFromXML(xml));
        EXPECT_EQ(r.ExeUrl, L"");
        EXPECT_EQ(r.Items.Count(), 0);
    }
    // A missing document element leaves the values of an earlier answer.
    TUpdateResponse r;
    r.ExeUrl = L"http://kept/";
    // Unlike a failed parse, a null node returns false without touching ExeUrl. Items is still
    // empty, so index 0 raises EListError.
    EXPECT_FALSE(r.LoadFromNode(IXMLNodePtr()));
    EXPECT_EQ(r.ExeUrl, L"http://kept/");
    EXPECT_THROW(r.Items.Items(0), EListError);
}

TEST(WhatsNewHtml, GoldenText)
{
    // The version text carries escaped angle brackets, and the Text mixes CRLF, LF and a lone CR
    // to show that each kind of line break separates list entries.
    std::unique_ptr<TUpdateResponse> rp = Parse("<r><WhatNews><i><Version>2.0 &lt;beta&gt;</Version>"
                              "<Text>Fixed A\r\n\r\nFixed &lt;B&gt; &amp; it's done\n   \rLast</Text></i>"
                              "<i><Version>1.0</Version><Text></Text></i></WhatNews></r>");
    TUpdateResponse &r = *rp;
    // Each line of Text becomes one li entry. Empty lines are dropped and a whitespace-only line
    // is kept: "\r\n\r\n" yields a single break, while "\n   \r" splits into "   " and "Last".
    // Both version and text are escaped, with the apostrophe written as &apos;.
    EXPECT_EQ(r.WhatsNewHtml(),
              L"<b>Version: 2.0 &lt;beta&gt;</b>\r\n<b><br>What's new:<br></b>\r\n"
              L"<ul><li>Fixed A</li><li>Fixed &lt;B&gt; &amp; it&apos;s done</li><li>   </li><li>Last</li></ul>"
              L"<b>Version: 1.0</b>\r\n<b><br>What's new:<br></b>\r\n<ul></ul>");
    EXPECT_EQ(TUpdateResponse().WhatsNewHtml(), L"");
    // Markup from the server cannot reach the page.
    TUpdateResponse evil;
    TUpdateVersionItem *item = evil.Items.Add();
    item->Version = L"<script>alert(1)</script>";
    item->Text = L"<img src=x onerror=\"y\">";
    String html = evil.WhatsNewHtml();
    // Everything from the server is escaped, so no raw tag appears and double quotes become
    // &quot;.
    EXPECT_EQ(html.find(L"<script"), String::npos);
    EXPECT_EQ(html.find(L"<img"), String::npos);
    EXPECT_NE(html.find(L"&lt;img src=x onerror=&quot;y&quot;&gt;"), String::npos);
}

TEST(Versions, ComparedNumericallyPerComponent)
{
    struct { const wchar_t *a, *b; int sign; } cases[] = {
        {L"10.0.0.0", L"9.0.0.0", 1}, {L"1.2.0.0", L"1.1.9.9", 1}, {L"1.2", L"1.2.0.0", 0},
        {L"1.2.0.1", L"1.2", 1},      {L"2.0.0.0", L"2.0.0.0", 0}, {L"", L"0.0.0.0", 0},
        {L"1.10", L"1.9", 1},         {L"0.9", L"1.0", -1},        {L"3.0beta", L"3.0", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(String(c.a) + L" vs " + c.b));
        int r = CompareVersions(c.a, c.b);
        // (r > 0) - (r < 0) reduces any result to -1, 0 or 1; for example, r = 7 gives 1 - 0 = 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the arguments must flip the sign.
        int back = CompareVersions(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
    EXPECT_TRUE(IsNewerVersion(L"10.0.0.0", L"9.0.0.0"));
    EXPECT_FALSE(IsNewerVersion(L"9.0.0.0", L"10.0.0.0"));
}

TEST(Versions, FileVersionText)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(GetFileVersionText(exe), L"5.1.0.12");
    TestFolder dir;
    EXPECT_EQ(GetFileVersionText(dir.Write(L"plain.txt", "no version here")), L"0.0.0.0");
    EXPECT_EQ(GetFileVersionText(dir.File(L"missing.exe")), L"0.0.0.0");
}

TEST(UpdateUrl, FormattedFromThePattern)
{
    // %s fills the three values in order, %N:s picks value N and %% writes a percent sign. The
    // failing cases are a %d, a fourth %s, index 3, a lone trailing % and an empty pattern. Each
    // of them leaves url empty.
    struct { const wchar_t *pattern; bool ok; const wchar_t *url; } cases[] = {
        {L"http://u.example/check?p=%s&v=%s&t=%s", true, L"http://u.example/check?p=42&v=1.2.3.4&t=conv"},
        {L"http://u.example/%2:s/%0:s/%1:s", true, L"http://u.example/conv/42/1.2.3.4"},
        {L"http://u.example/p%s", true, L"http://u.example/p42"},
        {L"http://u.example/100%%/%s", true, L"http://u.example/100%/42"},
        {L"http://u.example/?p=%d", false, L""},
        {L"http://u.example/%s%s%s%s", false, L""},
        {L"http://u.example/%3:s", false, L""},
        {L"http://u.example/%", false, L""},
        {L"", false, L""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.pattern));
        String url, error;
        EXPECT_EQ(FormatUpdateUrl(c.pattern, L"42", L"1.2.3.4", L"conv", url, error), c.ok);
        EXPECT_EQ(url, c.url);
        // error is empty exactly when formatting succeeds.
        EXPECT_EQ(error.empty(), c.ok) << WideToUtf8(error);
    }
}

} // namespace

namespace {

// Remembers the last status and response pointer so the test can check that the handler gets the
// manager's own Response.
class CheckRecorder : public TObject {
public:
    int calls = 0;
    unsigned char status = 0;
    TUpdateResponse *response = nullptr;
    void Checked(TObject *, unsigned char s, TUpdateResponse *r)
    {
        ++calls;
        status = s;
        response = r;
    }
};

TEST(SkyfetchMgr, CheckDoneTurnsEveryUnusableAnswerIntoStatusTwo)
{
    TSkyfetchMgr mgr;
    CheckRecorder rec;
    // CheckHandler is set directly instead of through CheckForUpdate, so CheckDone can be called
    // as if a fetch had finished.
    mgr.CheckHandler = MakeMethod(&rec, &CheckRecorder::Checked);
    mgr.CheckDone(nullptr, 1, CreateXMLDocFromXML("<u><ExeUrl>http://h/s.exe</ExeUrl><WhatNews><i><Version>2</Version>"
                                                  "</i></WhatNews></u>"));
    EXPECT_EQ(rec.status, 1);
    EXPECT_EQ(rec.response, mgr.Response);
    EXPECT_EQ(mgr.Response->ExeUrl, L"http://h/s.exe");

    // Only status 1 with a usable answer passes through. The other four cases are a missing
    // document, one without a document element, a non-update page and a failed fetch. Each must
    // call the handler once with status 2 and clear ExeUrl.
    struct { unsigned char status; IXMLDocumentPtr doc; } cases[] = {
        {1, IXMLDocumentPtr()},                                           // succeeded without a document
        {1, NewXMLDocument()},                                            // no document element
        {1, CreateXMLDocFromXML("<html><body>Log in</body></html>")},     // captive portal
        {2, IXMLDocumentPtr()},                                           // fetch failed
    };
    for (auto &c : cases) {
        mgr.Response->ExeUrl = L"http://old/";
        int before = rec.calls;
        mgr.CheckDone(nullptr, c.status, c.doc);
        EXPECT_EQ(rec.calls, before + 1);
        EXPECT_EQ(rec.status, 2);
        EXPECT_EQ(mgr.Response->ExeUrl, L"");
    }
}

TEST(SkyfetchMgr, NoDownloadWithoutAnInstallerUrl)
{
    TSkyfetchMgr mgr;
    // A fresh manager has no installer URL, so DownloadUpdate is expected to refuse, even with
    // empty handlers.
    EXPECT_FALSE(mgr.DownloadUpdate(THttpFileDoneEvent(), THTTPProgressEvent()));
}

} // namespace
