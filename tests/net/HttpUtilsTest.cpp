// Internet dates, time zones and the cookie jar's domain, path and Secure rules.
#include <gtest/gtest.h>
#include "CookieMgr.h"
#include "GlobalUtils.h"
#include <cmath>

namespace {
// Counts two dates as equal when they are less than half a second apart: the gap in days times
// 86400 gives seconds, so rounding in the floating-point date cannot fail a comparison.
bool SameSecond(TDateTime a, TDateTime b) { return std::fabs(a - b) * 86400.0 < 0.5; }
}

TEST(InternetDate, ParsesTheThreeFormsAndVariants)
{
    const TDateTime ref = EncodeDateTime(1994, 11, 6, 8, 49, 37, 0);
    struct Case { const wchar_t *text; TDateTime expect; const wchar_t *rest; };
    // Each case gives the text, the date it should parse to, and what the parser must leave in the
    // string; a date of 0 means the parse fails. The offset in "+0100" is not applied: it stays in
    // the string and the date equals the reference. Two-digit years split at 79 → 2079 and 80 →
    // 1980, PM adds twelve hours, and 12 AM becomes hour 0.
    const Case cases[] = {
        {L"Sun, 06 Nov 1994 08:49:37 GMT", ref, L"GMT"},
        {L"Sunday, 06-Nov-94 08:49:37 GMT", ref, L"GMT"},
        {L"Sun Nov  6 08:49:37 1994", ref, L""},
        {L"Sun,06 Nov 1994 08:49:37 GMT", ref, L"GMT"},
        {L"  sun, 06 nov 1994 08:49:37 GMT  ", ref, L"GMT"},
        {L"06 Nov 1994 08:49:37 +0100", ref, L"+0100"},
        {L"Thu, 01 Jan 79 00:00:00 GMT", EncodeDate(2079, 1, 1), L"GMT"},
        {L"Tue, 01 Jan 80 00:00:00 GMT", EncodeDate(1980, 1, 1), L"GMT"},
        {L"Sun, 06 Nov 1994 08:49:37 PM", EncodeDateTime(1994, 11, 6, 20, 49, 37, 0), L""},
        {L"Sun, 06 Nov 1994 12:10:00 AM", EncodeDateTime(1994, 11, 6, 0, 10, 0, 0), L""},
        {L"Sun, 06 Nov 1994", EncodeDate(1994, 11, 6), L""},
        {L"", 0, L""},
        {L"Sun, 06 Foo 1994 08:49:37 GMT", 0, nullptr},
        {L"Sun, 31 Feb 1994 08:49:37 GMT", 0, nullptr},
        {L"Sun, 06 Nov 1994 99:49:37 GMT", 0, nullptr},
        {L"garbage", 0, nullptr},
    };
    // ParseInternetDate takes the string by reference and cuts the date off, so the remainder can
    // be checked afterwards.
    for (const Case &c : cases) {
        String text = c.text;
        TDateTime d = ParseInternetDate(text);
        EXPECT_TRUE(SameSecond(d, c.expect)) << WideToUtf8(c.text) << " gave " << d;
        // A null rest marks a failing input, whose leftover text is not checked.
        if (c.rest) {
            EXPECT_EQ(text, c.rest) << WideToUtf8(c.text);
        }
    }
}

TEST(InternetDate, ZonesAndConversions)
{
    // Offsets come back as fractions of a day: +0100 is 1/24 and -0530 is -330/1440. Surrounding
    // spaces are allowed; "GMT" and malformed text both give 0.
    EXPECT_DOUBLE_EQ(ParseZoneOffset(L"+0100"), 1.0 / 24);
    EXPECT_DOUBLE_EQ(ParseZoneOffset(L" -0530 "), -(5 * 60 + 30) / 1440.0);
    EXPECT_EQ(ParseZoneOffset(L"GMT"), 0);
    EXPECT_EQ(ParseZoneOffset(L"+xx"), 0);
    // The local offset is added to every UTC expectation, so the test passes in any time zone.
    const TDateTime off = LocalUtcOffset();
    // Tue, 01 Jan 2008 12:00:00 +0100 is 11:00 UTC.
    EXPECT_TRUE(SameSecond(HttpDateToLocal(L"Tue, 01 Jan 2008 12:00:00 +0100"), EncodeDateTime(2008, 1, 1, 11, 0, 0, 0) + off));
    EXPECT_TRUE(SameSecond(HttpDateToLocal(L"Tue, 01 Jan 2008 12:00:00 GMT"), EncodeDateTime(2008, 1, 1, 12, 0, 0, 0) + off));
    EXPECT_EQ(HttpDateToLocal(L""), 0);
    EXPECT_EQ(HttpDateToLocal(L"not a date"), 0);
    // The day name is written in upper case and the month in mixed case; 999 ms rounds up to the
    // next second, so 00:00:05.999 prints as 00:00:06.
    EXPECT_EQ(FormatGmtDate(EncodeDateTime(1994, 11, 6, 8, 49, 37, 0)), L"SUN, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatGmtDate(EncodeDateTime(2008, 1, 1, 0, 0, 5, 999)), L"TUE, 01 Jan 2008 00:00:06 GMT");
    const TDateTime local = EncodeDateTime(2010, 7, 14, 15, 30, 0, 0);
    // Formatting a local time and parsing it back must land on the same second.
    String text = HttpDateString(local);
    EXPECT_TRUE(SameSecond(HttpDateToLocal(text), local)) << WideToUtf8(text);
}

TEST(InternetDate, Tokens)
{
    String s = L"a, b, c";
    // FetchToken returns the text before the delimiter and removes both from the string. When the
    // delimiter is missing, false as the third argument returns everything and keeps the string,
    // while true also empties it.
    EXPECT_EQ(FetchToken(s, L", ", true), L"a");
    EXPECT_EQ(s, L"b, c");
    EXPECT_EQ(FetchToken(s, L"x", false), L"b, c");
    EXPECT_EQ(s, L"b, c");
    EXPECT_EQ(FetchToken(s, L"x", true), L"b, c");
    EXPECT_EQ(s, L"");
    s = L"oneANDtwo";
    // The NoCase variant matches "and" against "AND".
    EXPECT_EQ(FetchTokenNoCase(s, L"and", true), L"one");
    EXPECT_EQ(s, L"two");
    // Month and day names are matched without case but only in English; "Dez" and the full name
    // "Sunday" both give 0.
    EXPECT_EQ(MonthFromName(L"dec"), 12);
    EXPECT_EQ(MonthFromName(L"Dez"), 0);
    EXPECT_EQ(DayFromName(L"Sat"), 7);
    EXPECT_EQ(DayFromName(L"Sunday"), 0);
}

namespace {
// Each test gets a fresh jar of its own, so stored cookies never carry over between tests.
struct Jar : ::testing::Test {
    TCookieManager jar;
};
}

TEST_F(Jar, DomainAndPathTable)
{
    // A value of 4097 characters is over the jar's size limit, so StoreSetCookie must refuse it.
    const String big = String(L"big=") + String(4097, L'x') + L"; path=/";
    struct Set { const wchar_t *host, *header; bool stored; };
    const Set sets[] = {
        {L"www.example.com", L"host=1; path=/", true},                       // host-only
        {L"www.example.com", L"dom=2; Domain=.Example.com; Path=/", true},   // the parent domain
        {L"www.example.com", L"deep=3; path=/docs", true},
        {L"www.example.com", L"nopath=4", true},                             // stored, never sent
        {L"www.example.com", L"evil=5; domain=other.com; path=/", false},    // unrelated domain
        {L"www.example.com", L"tld=6; domain=com; path=/", false},           // bare top-level name
        {L"www.example.com", L"sub=7; domain=a.www.example.com; path=/", false},
        {L"example.com:8080", L"port=8; path=/", true},                      // the port is not part of the host
        {L"10.0.0.1", L"ip=9; domain=0.0.1; path=/", false},
        {L"www.example.com", L"bad", false},
        {L"www.example.com", big.c_str(), false},
    };
    // The failure message is cut to 40 bytes so the oversized header does not flood the output.
    for (const Set &s : sets) EXPECT_EQ(jar.StoreSetCookie(s.host, s.header), s.stored) << WideToUtf8(s.header).substr(0, 40);

    struct Ask { const wchar_t *host, *path; const char *expect; };
    // Hosts are matched without case and without the port. Parent-domain cookies come before the
    // host's own, /docs cookies appear only under that path, and the cookie without a path is
    // never sent.
    const Ask asks[] = {
        {L"www.example.com", L"/", "dom=2; host=1"},   // domains in sorted order
        {L"WWW.Example.COM:443", L"/docs/a.html", "dom=2; host=1; deep=3"},
        {L"example.com", L"/", "dom=2; port=8"},
        {L"sub.www.example.com", L"/", "dom=2"},
        {L"badexample.com", L"/", ""},      // no substring matches
        {L"example.com.evil.net", L"/", ""},
        {L"other.com", L"/", ""},
    };
    for (const Ask &a : asks) EXPECT_EQ(jar.CookieHeader(a.host, a.path), a.expect) << WideToUtf8(a.host) << WideToUtf8(a.path);
}

TEST_F(Jar, SecureExpiryReplacementAndEncoding)
{
    ASSERT_TRUE(jar.StoreSetCookie(L"shop.test", L"sid=abc; path=/; Secure"));
    ASSERT_TRUE(jar.StoreSetCookie(L"shop.test", L"a=1; path=/"));
    // The Secure cookie is sent only when the third argument is true.
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", false), "a=1");
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", true), "sid=abc; a=1");
    // Same name (any case) replaces the value; an expiry in the past removes it.
    ASSERT_TRUE(jar.StoreSetCookie(L"shop.test", L"A=2; path=/"));
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", true), "sid=abc; a=2");
    // An expiry in the past deletes the cookie instead of storing it.
    ASSERT_TRUE(jar.StoreSetCookie(L"shop.test", L"sid=gone; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT"));
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", true), "a=2");
    ASSERT_TRUE(jar.StoreSetCookie(L"shop.test", L"later=1; path=/; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", true), "a=2; later=1");
    // Names and values are URL-encoded for forms.
    ASSERT_TRUE(jar.StoreSetCookie(L"enc.test", L"n m=a b=c&d@e.f_(x)!; path=/"));
    // Spaces become '+', and '=' and '&' are percent-encoded, while @ . _ ( ) ! pass through
    // unchanged.
    EXPECT_EQ(jar.CookieHeader(L"enc.test", L"/"), "n+m=a+b%3Dc%26d@e.f_(x)!");
    // The collection of exactly one domain, by its key.
    ASSERT_NE(jar.FindDomain(L"SHOP.test"), nullptr);
    EXPECT_EQ(jar.FindDomain(L"shop.test")->Count(), 2);
    EXPECT_EQ(jar.FindDomain(L"test"), nullptr);
    TCookie copy;
    copy.Assign(jar.FindDomain(L"shop.test")->Items(0));
    // Replacing "a" with "A=2" keeps the first spelling of the name and takes only the new value.
    EXPECT_EQ(copy.Name, L"a");   // the first name stays
    EXPECT_EQ(copy.Value, L"2");
    jar.Clear();
    EXPECT_EQ(jar.CookieHeader(L"shop.test", L"/", true), "");
}

TEST(CookieJar, SingletonIsSharedAndSafeFromThreads)
{
    // Eight threads fetch the singleton, each storing 50 distinct names in its own domain while
    // reading t0's. Equal pointers and a count of 50 for t3 show one shared instance and no lost
    // stores.
    std::vector<std::thread> workers;
    std::vector<TCookieManager *> seen(8);
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] {
            seen[i] = CookieManager();
            for (int k = 0; k < 50; ++k) {
                seen[i]->StoreSetCookie(L"t" + std::to_wstring(i) + L".test", L"k" + std::to_wstring(k) + L"=v; path=/");
                seen[i]->CookieHeader(L"t0.test", L"/");
            }
        });
    for (auto &w : workers) w.join();
    for (auto *m : seen) EXPECT_EQ(m, seen[0]);
    EXPECT_EQ(CookieManager()->FindDomain(L"t3.test")->Count(), 50);
    // The singleton outlives the test, so it is cleared to keep these cookies out of later tests.
    CookieManager()->Clear();
}
