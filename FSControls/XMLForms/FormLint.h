// Checks form descriptions against the classes they describe, without creating the forms: every
// component class, property path and value is resolved through the published members.
#pragma once
#include "FSxmldom.h"
#include "Object.h"
#include <vector>

// The problems of one description ("TfrmMain.btnOK.Font.Style: Invalid property value"); empty
// when it reads cleanly. Besides what the reader would refuse it reports what a description must
// not carry: float and date values (they are read in the locale's format), references to
// components the description and its ancestor levels do not name, a missing design
// PixelsPerInch. Components of the description are made without owner to learn their custom
// properties and collections; the root class is never instantiated.
std::vector<String> LintFormDescription(const IXMLDocumentPtr &Document, TClass RootClass);

// Names of the RCDATA resources of Module (the program when nullptr) that are xform documents.
std::vector<String> EmbeddedFormDataNames(HMODULE Module = nullptr);

// LintFormDescription for every embedded description of Module. Each root class is looked up by
// the resource name among Classes, then in the class registry. An RCDATA resource named after a
// known class that is not an xform document is reported too.
std::vector<String> LintEmbeddedFormData(HMODULE Module = nullptr, const std::vector<TClass> &Classes = {});
