/*
 * Checks that a thrown exception keeps its message, both wide and as narrow what() text, along
 * with its class name, and that wide-to-UTF-8 conversion round-trips escaped non-ASCII text.
 */
#include <gtest/gtest.h>
#include "SysUtils.h"

TEST(Exceptions, CarryMessageAndClassName)
{
    try {
        throw EConvertError(L"'x' is not a valid integer value");
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), L"'x' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), L"EConvertError");
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

TEST(TextConversion, Utf8RoundTripKeepsNonLatin)
{
    const String s = L"\x0416\x0438\x0437\x043d\x044c \x6587\x5b57 \xD83D\xDE00";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(s)), s);
}
