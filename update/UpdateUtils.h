// Update configuration: the two records over "Skyfetch.ini", the update URL pattern and the
// icon-captioned message box of the update module.
#pragma once
#include "iniConfig.h"
#include <windows.h>

// The updater's own "Skyfetch.ini"; stays unopened in the converter (reads give their defaults).
extern TConfig SystemIni;

// Program folder with its trailing backslash, then "Skyfetch.ini".
String DefaultUpdateIniPath();
// Opens ProductIni on DefaultUpdateIniPath when it has no file yet (converter).
void LoadUpdateConfig();
// Opens SystemIni on DefaultUpdateIniPath when it has no file yet (updater).
void LoadSystemConfig();

// Typed access to every key of the configuration, with the defaults for missing keys.
int ReadUpdatePeriod();                       // [System] UpdatePeriod, 0
TDateTime ReadLastUpdateTime();               // [System] LastUpdateTime, 0
void WriteLastUpdateTime(TDateTime Value);
String GetCodeKey();                          // [System] CodeKey2, empty
String ReadDownloadedVersion();               // [DownloadedUpdate] Version, empty
String ReadDownloadedSetupFile();             // [DownloadedUpdate] SetupFile, empty
// Records a downloaded installer: Version, AutoInstall "0", SetupFile.
void WriteDownloadedUpdate(const String &Version, const String &SetupFile);
String ReadDefLanguage();                     // [System] DefLanguage, "ENU"
String ReadDefSkin();                         // [System] DefSkin, "Default"
String ReadSkinPath();                        // [System] SkinPath, "Skin"
String ReadProductID();                       // [System] ProductID of SystemIni when open, else ProductIni
String ReadAppExeName();                      // [System] AppExeName, same rule
// ReadAppExeName as a path: a relative name is taken relative to the folder of the configuration
// file that holds it (not the current folder, which is a scheduler's or a shortcut's). Empty when
// not set.
String ReadAppExePath();

// Date-times are written as "yyyy-mm-dd hh:nn:ss" and read in that form or in the locale's, so a
// change of locale keeps the stored time. Default when missing or not a date-time.
TDateTime ReadConfigDateTime(const TConfig &Config, const String &Section, const String &Key, TDateTime Default);
void WriteConfigDateTime(const TConfig &Config, const String &Section, const String &Key, TDateTime Value);
// Parses the fixed form only; false when Text is not in it or names no valid date-time.
bool TryParseFixedDateTime(const String &Text, TDateTime &Value);
String FormatFixedDateTime(TDateTime Value);

// Empty when there is no code key; otherwise the stored value unscrambled with it.
String ReadScrambledValue(const String &Section, const String &Key);
String UnscrambleValue(const String &Stored, const String &Key);
// Result := the unscrambled text; empty for an empty or undecodable input or a key without runs.
void UnscrambleText(const wchar_t *S, int L, const wchar_t *Key, int K, String &Result);
void ReverseWords(uint16_t *Units, int Count);
// The update URL pattern: [Http] UpdateUrl of ProductIni (unscrambled when that gives "http://..."),
// else [System] UpdateUrl of SystemIni. Empty when neither is set.
String GetUpdateUrl();

// The message box of the update module, through the application's replaceable message-box function.
int ShowMessageBoxRaw(HWND Owner, const String &Text, const String &Caption, unsigned Flags);
// Caption from the icon bits: "Warning", "Error", "Confirm" or "Information".
int MessageBoxByIcon(HWND Owner, const String &Text, unsigned Flags);
String MessageBoxCaptionFor(unsigned Flags);
