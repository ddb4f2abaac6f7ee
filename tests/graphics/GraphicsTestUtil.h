// Shared helpers of the graphics tests.
#pragma once
#include "Graphics.h"
#include <string>

// A fixture written by ImageMagick at build time, as a Windows path.
String Fixture(const std::wstring &name);
// A fresh, unique scratch folder for this test process (removed at exit).
String ScratchDir();
bool RunningUnderWine();
std::string FileBytes(const String &path);
void PutFileBytes(const String &path, const std::string &bytes);
