// A fresh folder under the temporary folder for one test, removed with its files afterwards.
#pragma once
#include "TestFiles.h"
#include <filesystem>
#include <fstream>
#include <string>

class TestFolder : public TTempDir {
public:
    // With a trailing backslash.
    const std::wstring &Path() const { return TTempDir::Path; }
};

inline std::string ReadAll(const std::wstring &file) { return ReadFileBytes(file); }
