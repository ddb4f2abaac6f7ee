// Replacing functions of loaded modules: import-table patching and inline detours, plus the
// instruction measuring the detours need.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

// What the decoder found at an address.
struct TInstructionInfo {
    int Length = 0;               // bytes, 0 for nil or an opcode that is undefined (in that mode)
    bool RipRelative = false;     // x64: a memory operand addressed relative to the next instruction
    bool RelativeBranch = false;  // jcc, jmp, call, loop, jcxz with a displacement
};

// Decodes one instruction; Long64 picks 64-bit mode (REX prefixes, RIP-relative operands, imm64).
// Reads at most 15 bytes plus the ModRM/SIB tail; the caller vouches they are readable.
TInstructionInfo DecodeInstruction(const void *Code, bool Long64);
#ifdef _WIN64
inline TInstructionInfo DecodeInstruction(const void *Code) { return DecodeInstruction(Code, true); }
#else
inline TInstructionInfo DecodeInstruction(const void *Code) { return DecodeInstruction(Code, false); }
#endif
// Length of the instruction at Code in the process's own mode; 0 for nil or undefined opcodes.
int InstructionLength(const void *Code);

// Overwrites Target's first five bytes with a jump to Replacement (on x64 through a relay block
// within +-2 GB). Previous receives the callable trampoline before the jump is written; on failure
// it keeps its value and false comes back. Refuses targets whose first instructions branch
// relatively or address memory relative to the instruction pointer.
bool HookFunction(void *Target, void *Replacement, void *&Previous);
// Detours an export of an already loaded module. Previous: the trampoline; when the export exists
// but cannot be detoured, the export itself (never nil then); nil when module or export is missing.
bool HookProc(const wchar_t *ModuleName, const char *ProcName, void *Replacement, void *&Previous);
bool HookProc(const std::wstring &ModuleName, const std::wstring &ProcName, void *Replacement, void *&Previous);
// Undoes a detour from its trampoline entry: the bytes written are put back (only while they are
// still ours) and the trampoline is freed. False for nil, unknown pointers, or a failed step.
bool UnhookFunction(void *Previous);

// The function an import thunk (an indirect jump through a slot) leads to, or Function itself.
void *ResolveImportThunk(void *Function);
// Writes Replacement into every import-table slot of the process's modules (walked from the main
// module through the modules it imports) that holds Function (seen through thunks). Previous
// receives the real function. Returns the number of slots written; modules loaded later are missed.
int PatchImport(void *Function, void *Replacement, void *&Previous);

// Tests: every HookFunction call fails as if the target could not be patched.
void SetHookFunctionDisabled(bool Disabled);

// One export of a hook set: its name, the replacement, and the pointer through which the
// replacement calls on. The pointer always holds something callable: the real function before
// and after the hook, the trampoline while detoured.
struct TApiHookEntry {
    const char *ProcName;
    void *Replacement;
    void **Previous;
};

// Replaces a group of exports of one module either in the import tables (when preferred and the
// first export is found in at least MinImportSlots slots) or by inline detours (the first export
// must succeed; the rest are best effort).
class TApiHookSet {
public:
    enum TMode { hmNone = -1, hmImport = 0, hmDetour = 1 };

    TApiHookSet(const wchar_t *ModuleName, std::vector<TApiHookEntry> Entries, int MinImportSlots = 2);
    TApiHookSet(const TApiHookSet &) = delete;
    TApiHookSet &operator=(const TApiHookSet &) = delete;

    // Installs once; while installed later calls answer true without touching anything. When the
    // import route is abandoned, slots already written are put back first.
    bool Install(bool PreferImports);
    // False when nothing is installed. Detours are undone and their previous pointers get the real
    // functions back; patched import slots stay (their replacements keep calling the real ones).
    bool Remove();

    bool Installed() const { return FInstalled; }
    TMode Mode() const { return FMode; }
    // Slots the first export was found in by the last import attempt.
    int FirstSlots() const { return FFirstSlots; }
    // Real export of entry Index (nil before the first Install or when missing).
    void *Real(int Index) const { return Index >= 0 && Index < (int)FReal.size() ? FReal[Index] : nullptr; }

private:
    std::wstring FModule;
    std::vector<TApiHookEntry> FEntries;
    std::vector<void *> FReal;
    std::vector<bool> FDetoured;
    int FMinImportSlots;
    int FFirstSlots = 0;
    bool FInstalled = false;
    TMode FMode = hmNone;
};
