// Shared helpers of the foundation tests: a scratch folder per test and whole-file reads.
#pragma once
#include "TestFiles.h"
#include "WideFileUtils.h"

using ScratchDir = TTempDir;

inline std::string ReadBytes(const std::wstring &path) { return ReadFileBytes(path); }
