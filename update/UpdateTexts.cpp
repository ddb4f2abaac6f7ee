/*
 * Returns the module's texts from the language manager when it is built in, otherwise the English
 * defaults, and builds the escaped what's-new page body.
 */
#include "UpdateTexts.h"
#include "XMLLookupTables.h"
#ifdef UPDATE_HAVE_LANGMGR
#include "MultiLang.h"
#endif

String UpdateText(const String &Key, const String &Default)
{
#ifdef UPDATE_HAVE_LANGMGR
    return LangMgrGetString(Key, Default);
#else
    (void)Key;
    return Default;
#endif
}

String UpdateText(const TUpdateTextDef &Text) { return UpdateText(Text.Key, Text.Default); }

String NewVersionBody(const String &WhatsNewHtml)
{
    return Format(L"<p><b>%s</b></p>", {XMLEscapeText(UpdateText(INF_UpdateNewVersion), true)}) + WhatsNewHtml;
}
