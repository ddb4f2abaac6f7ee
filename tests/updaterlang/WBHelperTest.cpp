// Loading HTML into a browser that never renders (as under Wine), and the text view's plain text.
#include <gtest/gtest.h>
#include "FakeBrowser.h"
#include "SkyfetchMgr.h"
#include "UpdateTexts.h"
#include "WBHelper.h"

namespace {

// The page as bytes: FF FE, then the UTF-16 of the template's text around the body.
std::string ExpectedPageBytes(const std::wstring &body)
{
    // The template text, with the body inserted before the closing body tag.
    const std::wstring text = L"<html>\r\n<head>\r\n<meta content=\"text/html; charset=unicode\" "
                              L"http-equiv=\"content-type\" />\r\n<title></title>\r\n</head>\r\n"
                              L"<body style=\"font-size:9pt\">\r\n" +
                              body + L"</body>\r\n</html>\r\n";
    // FF FE is the UTF-16 little-endian byte order mark.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        // Each 16-bit unit is written low byte first, so ä (0x00E4) becomes E4 00.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(WBHelper, TheDocumentGetsThePageWithItsByteOrderMark)
{
    TFakeDocument document(true);
    TFakeBrowser browser;
    browser.Document = &document;
    // The state stays at loading for the early polls, and the test expects three polls in all.
    browser.StateAt = [](int poll) { return poll < 3 ? READYSTATE_LOADING : READYSTATE_COMPLETE; };
    const std::wstring body = L"<p><b>Neu \x00E4</b></p>";
    EXPECT_EQ(WBLoadHtml(&browser, body), S_OK);
    // The browser navigates to a blank page before the document stream is loaded.
    EXPECT_EQ(browser.NavigatedTo, L"about:blank");
    EXPECT_EQ(browser.Polls, 3);
    EXPECT_EQ(document.Loads, 1);
    EXPECT_EQ(document.Loaded, ExpectedPageBytes(body));
    // One reference is left, the fake's own, after the load.
    EXPECT_EQ(browser.Refs, 1u) << "every reference taken is given back";
    EXPECT_EQ(document.FRefs, 1u);
}

TEST(WBHelper, NoDocumentOrNoPersistenceIsAFailure)
{
    TFakeBrowser browser;
    browser.State = READYSTATE_COMPLETE;
    // There is no document yet.
    EXPECT_EQ(WBLoadHtml(&browser, L"x"), E_FAIL);
    TFakeDocument plain(false);
    browser.Document = &plain;
    // A document without persistence cannot take the stream.
    EXPECT_EQ(WBLoadHtml(&browser, L"x"), E_FAIL);
    EXPECT_EQ(WBLoadDocumentStream(&browser, nullptr), E_FAIL);
}

// Wine has no browser engine: the blank page never completes, and the wait must end.
TEST(WBHelper, ABrowserStuckLoadingEndsTheWaitAtTheTimeLimit)
{
    TFakeDocument document(true);
    TFakeBrowser browser;
    browser.Document = &document;
    browser.State = READYSTATE_LOADING;
    TWBLoadWait wait;
    // The loading state never changes, so only the 300 ms limit ends the wait.
    wait.TimeoutMs = 300;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WBLoadHtml(&browser, L"news", wait), WB_E_TIMEOUT);
    const ULONGLONG elapsed = GetTickCount64() - start;
    // The lower bound allows for tick granularity, and the upper bound proves the wait ends.
    EXPECT_GE(elapsed, 290u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_GT(browser.Polls, 1) << "the wait polls while it pumps messages";
    // The page is never written.
    EXPECT_EQ(document.Loads, 0);
    EXPECT_EQ(browser.Refs, 1u);
}

TEST(WBHelper, TheWaitEndsWhenTheWindowGoesAway)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"update", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    TFakeBrowser browser;
    // The window is destroyed by something the nested message loop runs.
    PostMessageW(window, WM_CLOSE, 0, 0);
    TWBLoadWait wait;
    // The long limit shows that only the window going away can end this wait.
    wait.TimeoutMs = 60000;
    wait.Window = window;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WBLoadHtml(&browser, L"news", wait), E_ABORT);
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_FALSE(IsWindow(window));
}

TEST(WBHelper, PlainTextOfTheNewsPage)
{
    TUpdateResponse response;
    ASSERT_TRUE(response.LoadFromXML(R"(<?xml version="1.0"?>
<Update><ExeUrl>http://127.0.0.1/setup.exe</ExeUrl>
<WhatNews><Item><Version>2.1.0.0</Version><Text>Faster &amp; smaller
Fixes "quotes" &lt;tags&gt;</Text></Item></WhatNews></Update>)"));
    // The news XML becomes HTML, is wrapped in the page, and is then turned back into plain text.
    const String page = WBPageText(NewVersionBody(response.WhatsNewHtml()));
    // Entities are decoded, and each news item becomes a "- " line.
    EXPECT_EQ(HtmlToPlainText(page), L"Find new version.Would you like to update now?\r\n"
                                     L"Version: 2.1.0.0\r\n"
                                     L"What's new:\r\n"
                                     L"- Faster & smaller\r\n"
                                     L"- Fixes \"quotes\" <tags>");
}

TEST(WBHelper, PlainTextRules)
{
    struct Case {
        const wchar_t *html, *text;
    } cases[] = {
        {L"<html><head><title>T</title><style>p{}</style></head><body>a  \r\n b</body></html>", L"a b"},
        {L"one<br>two<br><br>three", L"one\r\ntwo\r\n\r\nthree"},
        {L"<script>if (a<b) x();</script>text", L"text"},
        {L"&#65;&#x42;&nbsp;&unknown; &amp", L"AB &unknown; &amp"},
        {L"<!-- <p>hidden</p> -->shown<a href=\"x>y\">link</a>", L"shownlink"},
        {L"<ul><li>a</li><li>b</li></ul>after", L"- a\r\n- b\r\nafter"},
        {L"", L""},
    };
    for (const Case &c : cases) EXPECT_EQ(HtmlToPlainText(c.html), c.text) << c.html;
}

} // namespace
