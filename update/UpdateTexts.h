// The texts of the update module: language keys with their English defaults.
#pragma once
#include "SysUtils.h"

struct TUpdateTextDef {
    const wchar_t *Key;
    const wchar_t *Default;
};

// The keys are the language files' keys, spelled as they have always been.
inline constexpr TUpdateTextDef INF_UpdateConnectServer{L"INF_UpdateConnectServer", L"Checking new version."};
inline constexpr TUpdateTextDef INF_SkyfetchConfigInvalid{L"INF_SkyfetchConfigInvalid",
                                                          L"The Skyfetch.ini config file is incorrect."};
inline constexpr TUpdateTextDef INF_UpdateNewVersion{L"INF_UpdateNewVersion",
                                                     L"Find new version.Would you like to update now?"};
inline constexpr TUpdateTextDef INF_UpdateLastVersion{L"INF_UpdateLastVersion",
                                                      L"Your program is already the latest version."};
inline constexpr TUpdateTextDef INF_UpdateFaildToDownladXML{
    L"INF_UpdateFaildToDownladXML", L"Checking failed!Please check whether the network is connected."};
inline constexpr TUpdateTextDef INF_UpdateDownloading{L"INF_UpdateDownloading", L"Downloading update, please wait..."};
inline constexpr TUpdateTextDef INF_DownloadingPercent{L"INF_DownloadingPercent", L"(downloaded %s, total %s)"};
inline constexpr TUpdateTextDef INF_DownloadUpdateFileFail{L"INF_DownloadUpdateFileFail", L"download file failed."};
inline constexpr TUpdateTextDef INF_RunSetupFail{L"INF_RunSetupFail", L"The installer could not be started."};
inline constexpr TUpdateTextDef INF_UpdateVersion{L"INF_UpdateVersion", L"Version:"};

// Every text of the module, in the order a language file lists them.
inline constexpr TUpdateTextDef UpdateTextTable[] = {
    INF_UpdateConnectServer, INF_SkyfetchConfigInvalid, INF_UpdateNewVersion,   INF_UpdateLastVersion,
    INF_UpdateFaildToDownladXML, INF_UpdateDownloading, INF_DownloadingPercent, INF_DownloadUpdateFileFail,
    INF_RunSetupFail,        INF_UpdateVersion,
};

// The current language's text of Key; Default when no language has it.
String UpdateText(const String &Key, const String &Default);
String UpdateText(const TUpdateTextDef &Text);

// The what's-new page body: the "new version" question (escaped: a translation may hold '<' or
// '&'), then the news HTML of the answer.
String NewVersionBody(const String &WhatsNewHtml);
