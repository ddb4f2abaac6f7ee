// Skin names the windows of both programs look up, for checks of a skin (a fixture or the default
// skin). Lookups ignore case; the names are written as the windows write them.
#pragma once

struct TWindowSkinName {
    const wchar_t *Name;
    int PartCount;       // parts 0 .. PartCount - 1 that the windows draw from the item
    const char *UsedBy;
};

// Items a complete skin defines.
inline constexpr TWindowSkinName kWindowSkinNames[] = {
    // forms: frame (part 0, states inactive/active) and caption (part 1); parts 2-6 are the caption
    // buttons (a missing one hides its button)
    {L"MainForm", 2, "main window"},
    {L"SkinForm", 2, "single-file window, password dialog, update window (the forms' default)"},
    {L"SkinForm1", 2, "About box"},
    // buttons: part 0 is the body or the glyph
    {L"Button", 1, "push buttons (the default), Cancel of the single-file window as \"button\""},
    {L"btnAddFile", 1, "main window: Add Files"},
    {L"btnDelete", 1, "main window: glyph of Remove"},
    {L"btnClear", 1, "main window: glyph of Clear"},
    {L"btnPages", 1, "main window: page chooser"},
    {L"ArrowHead", 1, "main window: glyph of the page chooser"},
    {L"btnOpen", 1, "main window: Open"},
    {L"btnConvert", 1, "main window: Convert"},
    {L"btnCancel", 1, "main window: Convert while a batch runs"},
    {L"btnHelp", 1, "main window: glyph of Help"},
    {L"btnBalloonClose", 1, "balloon hint: close cross"},
    {L"btnedtPath", 3, "main window: output folder edit (frame, button body, button glyph)"},
    {L"Edit", 1, "password dialog: password edit (the default)"},
    {L"CheckBox", 2, "balloon hint: part 0 checked, part 1 unchecked"},
    {L"RadioButton", 2, "main window: output choices; part 0 checked, part 1 unchecked"},
    {L"Panel", 1, "update window: pages (the default)"},
    {L"Panel1", 1, "main window: file-list panel"},
    {L"GroupBox", 1, "main window: output settings (the default)"},
    {L"gbConvert", 1, "single-file window: names box"},
    {L"Head", 2, "main window: file-list header, sections 0 and 1"},
    {L"ProgressBar", 2, "file-list progress cells, progress bars (the default); states 0 rest, 1 done"},
    {L"ProgressBar_2", 2, "single-file window: progress"},
    {L"ScrollBar", 14, "skinned scroll bars of forms, lists and list boxes"},
    {L"SizeGrid", 2, "corner between two scroll bars"},
};

// Asked for on purpose, knowing no skin defines them: a control then draws without that part.
inline constexpr const wchar_t *kDeliberateMissNames[] = {
    L"False",          // skin buttons without a body (Help, the balloon's close cross)
    L"false",          // glyphs switched off for one edition
    L"EditFalse",      // the single-file window's borderless name fields
    L"SkinFormfalse",  // the balloon hint, painted by itself
};

// Looked up by name first (a skinned form uses an item of its own name when the skin has one; the
// name is also preloaded as a document when the form is read). A skin need not define them.
inline constexpr const wchar_t *kFormNames[] = {
    L"frmMainEx", L"frmRightConvert", L"frmPassword", L"frmBalloon", L"frmAbout", L"UpdateMainForm",
};

// Defaults of controls replaced by the form data before a window shows; looked up once when the
// control is made. A skin need not define them.
inline constexpr const wchar_t *kConstructionDefaultNames[] = {
    L"Header",      // list view header (the main window uses "Head")
    L"ButtonEdit",  // button edit (the main window uses "btnedtPath")
};
