// Shared pieces of the skin tests: a scratch skin folder with an engine of its own.
#pragma once
#include "FixtureSkin.h"
#include "SkinEngine.h"
#include "TestFiles.h"
#include <gtest/gtest.h>
#include <string>

// A fresh engine (not the global one) reading documents from a scratch folder.
struct TSkinFolder {
    TTempDir Dir;
    TFixtureSkin Skin{Dir.Path};
    TOwned<TFSSkinEngine> Engine{Create<TFSSkinEngine>(nullptr)};

    // Points the engine at the folder (a reload: "Controls" is preloaded when present).
    void Open() { Engine->SetSkinFolder(Dir.Path); }
    // Writes Name.xml with the given content.
    void Doc(const std::wstring &Name, const std::string &Xml) { Skin.WriteDocument(Name, Xml); }
    // A document Name holding one item of that name whose inside is ItemXml, loaded at once.
    TSkinItem *LoadItem(const std::wstring &Name, const std::string &ItemXml, const std::string &ItemAttrs = "");
};

// Counts LoadDocument calls and passes them to the folder reader.
class TCountingReader : public TFSFileSkinReader {
public:
    using TFSFileSkinReader::TFSFileSkinReader;
    IXMLDocumentPtr LoadDocument(const String &Name) override
    {
        ++Loads;
        LastName = Name;
        return TFSFileSkinReader::LoadDocument(Name);
    }
    int Loads = 0;
    String LastName;
};

std::string Narrow(const std::wstring &s);
