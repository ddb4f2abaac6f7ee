// The password prompt answered from inside its modal loop, for the main window's tests: each tick
// of a timer running AnswerPrompt that finds the prompt types the next of gPasswords and presses OK;
// an empty one, or none left, cancels. gPrompts counts the prompts met.
#pragma once
#include "Forms.h"
#include "uPassword.h"
#include <vector>

namespace mwtest {

inline std::vector<String> gPasswords;
inline int gPrompts = 0;

inline void CALLBACK AnswerPrompt(HWND, UINT, UINT_PTR, DWORD)
{
    HWND w = FindWindowW(L"TfrmPassword", nullptr);
    auto *form = w ? dynamic_cast<TfrmPassword *>(FindControl(w)) : nullptr;
    if (!form || !IsWindowVisible(w) || form->ModalResult() != 0) return;
    String next = gPrompts < (int)gPasswords.size() ? gPasswords[gPrompts] : String();
    ++gPrompts;
    if (next.empty()) {
        form->SetModalResult(mrCancel);
        return;
    }
    form->edtPassword->SetText(next);
    form->SetModalResult(mrOk);
}

}  // namespace mwtest
