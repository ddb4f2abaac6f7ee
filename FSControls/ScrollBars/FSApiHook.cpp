// Import-table patching, inline detours and the instruction decoder behind them.
#include "FSApiHook.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// ---- Opcode descriptors -----------------------------------------------------------------------
// Bits 3-5: 0 no ModRM, 1 group (the group table decides), other values a ModRM byte follows.
// Bits 10-11: immediate of 1, 2 or operand-size bytes. Bit 12: the immediate is a branch
// displacement. Undefined opcodes: $FFFF.
constexpr uint16_t N = 0x0000;      // no operand bytes
constexpr uint16_t G = 0x0008;      // group
constexpr uint16_t M = 0x0010;      // ModRM
constexpr uint16_t I1 = 0x0400;
constexpr uint16_t I2 = 0x0800;
constexpr uint16_t IZ = 0x0C00;
constexpr uint16_t J1 = 0x1400;     // rel8 branch
constexpr uint16_t JZ = 0x1C00;     // rel16/32 branch
constexpr uint16_t X = 0xFFFF;      // undefined
constexpr uint16_t ModRMMask = 0x0038, ImmMask = 0x0C00, BranchBit = 0x1000;

// One-byte opcodes. $0F, the prefixes and $9A, $A0-$A3, $C8, $EA are handled by the decoder.
const uint16_t OneByte[256] = {
    //  0      1      2      3      4      5      6      7      8      9      A      B      C      D      E      F
    M,     M,     M,     M,     I1,    IZ,    N,     N,     M,     M,     M,     M,     I1,    IZ,    N,     N,       // 0
    M,     M,     M,     M,     I1,    IZ,    N,     N,     M,     M,     M,     M,     I1,    IZ,    N,     N,       // 1
    M,     M,     M,     M,     I1,    IZ,    N,     N,     M,     M,     M,     M,     I1,    IZ,    N,     N,       // 2
    M,     M,     M,     M,     I1,    IZ,    N,     N,     M,     M,     M,     M,     I1,    IZ,    N,     N,       // 3
    N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,       // 4
    N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,       // 5
    N,     N,     M,     M,     N,     N,     N,     N,     IZ,    M|IZ,  I1,    M|I1,  N,     N,     N,     N,       // 6
    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,    J1,      // 7
    M|I1,  M|IZ,  M|I1,  M|I1,  M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 8
    N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,     N,       // 9
    N,     N,     N,     N,     N,     N,     N,     N,     I1,    IZ,    N,     N,     N,     N,     N,     N,       // A
    I1,    I1,    I1,    I1,    I1,    I1,    I1,    I1,    IZ,    IZ,    IZ,    IZ,    IZ,    IZ,    IZ,    IZ,      // B
    M|I1,  M|I1,  I2,    N,     M,     M,     M|I1,  M|IZ,  N,     N,     I2,    N,     N,     I1,    N,     N,       // C
    M,     M,     M,     M,     I1,    I1,    X,     N,     G,     G,     G,     G,     G,     G,     G,     G,       // D
    J1,    J1,    J1,    J1,    I1,    I1,    I1,    I1,    JZ,    JZ,    N,     J1,    N,     N,     N,     N,       // E
    N,     N,     N,     N,     N,     N,     G,     G,     N,     N,     N,     N,     N,     N,     M,     M,       // F
};

// Two-byte opcodes $0F xx; $0F $38 and $0F $3A (three-byte maps) are handled by the decoder.
const uint16_t TwoByte[256] = {
    //  0      1      2      3      4      5      6      7      8      9      A      B      C      D      E      F
    M,     M,     M,     M,     X,     N,     N,     N,     N,     N,     X,     N,     X,     M,     N,     M|I1,    // 0
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 1
    M,     M,     M,     M,     X,     X,     X,     X,     M,     M,     M,     M,     M,     M,     M,     M,       // 2
    N,     N,     N,     N,     N,     N,     X,     N,     M,     X,     M|I1,  X,     X,     X,     X,     X,       // 3
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 4
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 5
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 6
    M|I1,  M|I1,  M|I1,  M|I1,  M,     M,     M,     N,     M,     M,     X,     X,     M,     M,     M,     M,       // 7
    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,    JZ,      // 8
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // 9
    N,     N,     N,     M,     M|I1,  M,     X,     X,     N,     N,     N,     M,     M|I1,  M,     M,     M,       // A
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M|I1,  M,     M,     M,     M,     M,       // B
    M,     M,     M|I1,  M,     M|I1,  M|I1,  M|I1,  M,     N,     N,     N,     N,     N,     N,     N,     N,       // C
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // D
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // E
    M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,     M,       // F
};

// Group tables: entries 0-7 for memory operands, 8-15 for register operands, by the reg field.
// Table 0 serves $F6, table 1 $F7, tables 2-9 the x87 escapes $D8-$DF.
const uint16_t Groups[10][16] = {
    {I1, I1, N, N, N, N, N, N, I1, I1, N, N, N, N, N, N},   // F6: TEST Eb,Ib / NOT NEG MUL IMUL DIV IDIV
    {IZ, IZ, N, N, N, N, N, N, IZ, IZ, N, N, N, N, N, N},   // F7: TEST Ev,Iz / ...
    {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N},       // D8
    {N, X, N, N, N, N, N, N, N, N, N, N, N, N, N, N},       // D9
    {N, N, N, N, N, N, N, N, N, N, N, N, X, N, X, X},       // DA
    {N, N, N, N, X, N, X, N, N, N, N, N, N, N, N, X},       // DB
    {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N},       // DC
    {N, N, N, N, N, X, N, N, N, X, N, N, N, N, X, X},       // DD
    {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N},       // DE
    {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, X},       // DF
};

// One-byte opcodes that 64-bit mode does not have ($C4/$C5 start VEX there).
bool InvalidIn64(uint8_t op)
{
    switch (op) {
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F: case 0x27: case 0x2F:
    case 0x37: case 0x3F: case 0x60: case 0x61: case 0x62: case 0x82: case 0x9A: case 0xC4: case 0xC5:
    case 0xCE: case 0xD4: case 0xD5: case 0xEA:
        return true;
    default:
        return false;
    }
}

}   // namespace

TInstructionInfo DecodeInstruction(const void *Code, bool Long64)
{
    TInstructionInfo info;
    if (!Code) return info;
    const uint8_t *start = static_cast<const uint8_t *>(Code), *p = start;
    bool opSize16 = false, addrPrefix = false, rexW = false;
    for (int count = 0;; ++p, ++count) {
        if (count >= 14) return info;
        const uint8_t b = *p;
        if (b == 0x66) opSize16 = true;
        else if (b == 0x67) addrPrefix = true;
        else if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65) {
        } else if (Long64 && b >= 0x40 && b <= 0x4F) {
            rexW = (b & 8) != 0;
            continue;
        } else break;
        rexW = false;   // a REX prefix counts only right before the opcode
    }
    // 16-bit addressing exists only outside 64-bit mode, where $67 selects 32-bit addresses.
    const bool addr16 = addrPrefix && !Long64;
    const uint8_t op = *p++;
    uint16_t desc;
    int opcodeId = op;
    bool threeByte38 = false, threeByte3A = false;
    if (op == 0x0F) {
        const uint8_t op2 = *p++;
        opcodeId = 0x0F00 | op2;
        desc = TwoByte[op2];
        if (op2 == 0x38) threeByte38 = true;
        if (op2 == 0x3A) threeByte3A = true;
        if (threeByte38 || threeByte3A) ++p;   // the opcode's third byte
    } else {
        if (Long64 && InvalidIn64(op)) return info;
        desc = OneByte[op];
    }
    if (desc == X) return info;

    if (desc & ModRMMask) {
        const uint8_t modrm = *p++;
        const int mod = modrm >> 6, reg = (modrm >> 3) & 7;
        int rm = modrm & 7, disp = 0;
        if (mod != 3) {
            if (addr16) {
                if (mod == 1) disp = 1;
                else if (mod == 2) disp = 2;
                else if (rm == 6) disp = 2;
            } else {
                bool sib = false;
                if (rm == 4) {
                    sib = true;
                    rm = *p++ & 7;   // the SIB base takes rm's place
                }
                if (mod == 1) disp = 1;
                else if (mod == 2) disp = 4;
                else if (rm == 5) {
                    disp = 4;
                    if (Long64 && !sib) info.RipRelative = true;
                }
            }
        }
        p += disp;
        if ((desc & ModRMMask) == G) {
            int table = 0;
            if (op == 0xF7) table = 1;
            else if (op >= 0xD8 && op <= 0xDF) table = 2 + (op - 0xD8);
            desc = Groups[table][(mod == 3 ? 8 : 0) + reg];
            if (desc == X) return info;
        }
    }

    int imm = 0;
    switch (desc & ImmMask) {
    case 0x0400: imm = 1; break;
    case 0x0800: imm = 2; break;
    case 0x0C00:
        if (Long64 && (desc & BranchBit)) imm = 4;                   // near branches stay rel32
        else if (Long64 && rexW && op >= 0xB8 && op <= 0xBF && opcodeId == op) imm = 8;   // MOV r64, imm64
        else imm = rexW ? 4 : (opSize16 ? 2 : 4);
        break;
    default:
        if (opcodeId == 0x9A || opcodeId == 0xEA) imm = (opSize16 ? 2 : 4) + 2;
        else if (opcodeId >= 0xA0 && opcodeId <= 0xA3) imm = Long64 ? (addrPrefix ? 4 : 8) : (addr16 ? 2 : 4);
        else if (opcodeId == 0xC8) imm = 3;
        break;
    }
    if (threeByte38) imm = 0;
    info.RelativeBranch = (desc & BranchBit) != 0;
    info.Length = int(p - start) + imm;
    return info;
}

int InstructionLength(const void *Code)
{
    return DecodeInstruction(Code).Length;
}

// ---- Memory helpers ---------------------------------------------------------------------------

namespace {

bool Accessible(const void *address, size_t size)
{
    auto p = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = p + size;
    if (!address || end < p) return false;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mbi{};
        if (!VirtualQuery(reinterpret_cast<void *>(p), &mbi, sizeof(mbi))) return false;
        if (mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) || mbi.Protect == 0) return false;
        p = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return true;
}

// Remembers the last readable region so that walking thousands of slots costs few queries.
class TReadableCache {
public:
    bool Readable(const void *address, size_t size)
    {
        auto p = reinterpret_cast<uintptr_t>(address);
        if (p >= FStart && p + size <= FEnd && p + size >= p) return true;
        if (!Accessible(address, size)) return false;
        MEMORY_BASIC_INFORMATION mbi{};
        if (VirtualQuery(address, &mbi, sizeof(mbi))) {
            FStart = reinterpret_cast<uintptr_t>(mbi.BaseAddress);
            FEnd = FStart + mbi.RegionSize;
        }
        return true;
    }

private:
    uintptr_t FStart = 0, FEnd = 0;
};

void *ResolveThunkWith(void *function, TReadableCache &cache)
{
    auto *code = static_cast<const uint8_t *>(function);
    if (!code || !cache.Readable(code, 6) || code[0] != 0xFF || code[1] != 0x25) return function;
    int32_t disp;
    std::memcpy(&disp, code + 2, 4);
#ifdef _WIN64
    const uint8_t *slot = code + 6 + disp;   // FF 25 disp32 reads [rip + disp32]
#else
    const uint8_t *slot = reinterpret_cast<const uint8_t *>(uintptr_t(uint32_t(disp)));
#endif
    if (!cache.Readable(slot, sizeof(void *))) return function;
    void *target;
    std::memcpy(&target, slot, sizeof(target));
    return target;
}

std::atomic<bool> HookDisabled{false};

constexpr size_t TrampolineSize = 256;
constexpr size_t HeaderSize = sizeof(void *) + 1;   // target address, moved byte count
#ifdef _WIN64
constexpr size_t RelayOffset = 128;                  // FF 25 00000000 + absolute replacement
#endif

struct TDetour {
    uint8_t *Block;
    uint8_t *Target;
    uint8_t Written[5];
    uint8_t Saved[5];
};

std::mutex DetourLock;
std::vector<TDetour> &Detours()
{
    static std::vector<TDetour> list;
    return list;
}

#ifdef _WIN64
// A committed block within reach of a rel32 jump from spot, searched outward from it by the
// allocation granularity; nullptr when the neighbourhood is full.
uint8_t *AllocateNear(const uint8_t *spot)
{
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    const uintptr_t gran = si.dwAllocationGranularity ? si.dwAllocationGranularity : 0x10000;
    const uintptr_t lowest = reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress);
    const uintptr_t highest = reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress);
    const uintptr_t origin = reinterpret_cast<uintptr_t>(spot);
    const uintptr_t reach = 0x7FF00000;   // a little under 2 GB, so the whole block is in range
    const uintptr_t minAddr = std::max(lowest + gran - 1, origin > reach ? origin - reach : 0) / gran * gran;
    const uintptr_t maxAddr = std::min(highest, origin + reach);
    uintptr_t down = origin / gran * gran, up = down + gran;
    bool downOpen = down >= minAddr, upOpen = up + TrampolineSize <= maxAddr;
    // Candidates alternate below and above, so the nearest free spot wins.
    for (int turn = 0; downOpen || upOpen; ++turn) {
        const bool goDown = downOpen && (!upOpen || (turn & 1) == 0);
        const uintptr_t at = goDown ? down : up;
        MEMORY_BASIC_INFORMATION mbi{};
        if (VirtualQuery(reinterpret_cast<void *>(at), &mbi, sizeof(mbi))) {
            const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
            if (mbi.State == MEM_FREE && regionEnd >= at + TrampolineSize) {
                void *p = VirtualAlloc(reinterpret_cast<void *>(at), TrampolineSize, MEM_RESERVE | MEM_COMMIT,
                                       PAGE_EXECUTE_READWRITE);
                if (p) return static_cast<uint8_t *>(p);
            }
            // Skip occupied allocations in one step.
            if (goDown) {
                uintptr_t next = at;
                if (mbi.State != MEM_FREE) next = std::min(next, reinterpret_cast<uintptr_t>(mbi.AllocationBase) / gran * gran);
                down = next >= gran ? next - gran : 0;
            } else {
                up = mbi.State == MEM_FREE ? at + gran : (regionEnd + gran - 1) / gran * gran;
            }
        } else if (goDown) {
            down = down >= gran ? down - gran : 0;
        } else {
            up += gran;
        }
        downOpen = downOpen && down >= minAddr && down != 0;
        upOpen = upOpen && up + TrampolineSize <= maxAddr;
    }
    return nullptr;
}
#endif

bool WriteCode(uint8_t *at, const uint8_t *bytes, size_t size)
{
    DWORD old = 0;
    if (!VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &old)) return false;
    std::memcpy(at, bytes, size);
    DWORD ignored = 0;
    VirtualProtect(at, size, old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), at, size);
    return true;
}

}   // namespace

void SetHookFunctionDisabled(bool Disabled)
{
    HookDisabled = Disabled;
}

bool HookFunction(void *Target, void *Replacement, void *&Previous)
{
    if (!Target || !Replacement || HookDisabled) return false;
    auto *target = static_cast<uint8_t *>(Target);
    // Whole instructions covering the five bytes the jump takes; none may depend on where it runs.
    int n = 0;
    while (n < 5) {
        if (!Accessible(target + n, 16)) return false;
        const TInstructionInfo ins = DecodeInstruction(target + n);
        if (ins.Length <= 0 || ins.RipRelative || ins.RelativeBranch) return false;
        n += ins.Length;
    }
    if (n > 32) return false;

#ifdef _WIN64
    uint8_t *block = AllocateNear(target);
#else
    uint8_t *block = static_cast<uint8_t *>(VirtualAlloc(nullptr, TrampolineSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
#endif
    if (!block) return false;
    std::memcpy(block, &Target, sizeof(void *));
    block[sizeof(void *)] = uint8_t(n);
    uint8_t *entry = block + HeaderSize;
    std::memcpy(entry, target, n);
    uint8_t *back = entry + n;
#ifdef _WIN64
    // jmp [rip+0] with the absolute address right behind it.
    const uint8_t indirect[6] = {0xFF, 0x25, 0, 0, 0, 0};
    std::memcpy(back, indirect, 6);
    void *resume = target + n;
    std::memcpy(back + 6, &resume, 8);
    uint8_t *relay = block + RelayOffset;
    std::memcpy(relay, indirect, 6);
    std::memcpy(relay + 6, &Replacement, 8);
    const intptr_t jump = reinterpret_cast<intptr_t>(relay) - reinterpret_cast<intptr_t>(target + 5);
    if (jump < INT32_MIN || jump > INT32_MAX) {
        VirtualFree(block, 0, MEM_RELEASE);
        return false;
    }
#else
    back[0] = 0xE9;
    const int32_t backDisp = int32_t(reinterpret_cast<uintptr_t>(target + n) - reinterpret_cast<uintptr_t>(back + 5));
    std::memcpy(back + 1, &backDisp, 4);
    const intptr_t jump = intptr_t(reinterpret_cast<uintptr_t>(Replacement) - reinterpret_cast<uintptr_t>(target + 5));
#endif
    DWORD old = 0;
    VirtualProtect(block, TrampolineSize, PAGE_EXECUTE_READ, &old);
    FlushInstructionCache(GetCurrentProcess(), block, TrampolineSize);

    TDetour d{block, target, {}, {}};
    d.Written[0] = 0xE9;
    const int32_t rel = int32_t(jump);
    std::memcpy(d.Written + 1, &rel, 4);
    std::memcpy(d.Saved, target, 5);
    // The trampoline is callable before any call can reach the replacement.
    void *const before = Previous;
    Previous = entry;
    if (!WriteCode(target, d.Written, 5)) {
        Previous = before;
        VirtualFree(block, 0, MEM_RELEASE);
        return false;
    }
    std::lock_guard<std::mutex> lock(DetourLock);
    Detours().push_back(d);
    return true;
}

bool HookProc(const wchar_t *ModuleName, const char *ProcName, void *Replacement, void *&Previous)
{
    Previous = nullptr;
    HMODULE module = ModuleName ? GetModuleHandleW(ModuleName) : nullptr;
    if (!module || !ProcName) return false;
    void *function = reinterpret_cast<void *>(GetProcAddress(module, ProcName));
    if (!function) return false;
    // A replacement reached some other way (an import slot) must still find a callable function.
    Previous = function;
    return HookFunction(function, Replacement, Previous);
}

bool HookProc(const std::wstring &ModuleName, const std::wstring &ProcName, void *Replacement, void *&Previous)
{
    std::string name;
    for (wchar_t c : ProcName) {
        if (c == 0 || c > 0x7F) {   // export names are ASCII
            Previous = nullptr;
            return false;
        }
        name += char(c);
    }
    return HookProc(ModuleName.c_str(), name.c_str(), Replacement, Previous);
}

bool UnhookFunction(void *Previous)
{
    if (!Previous) return false;
    std::lock_guard<std::mutex> lock(DetourLock);
    auto &list = Detours();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const TDetour &d) { return d.Block + HeaderSize == static_cast<uint8_t *>(Previous); });
    if (it == list.end()) return false;
    // Someone else's patch on top of ours stays, and so does our trampoline it may lead into.
    if (!Accessible(it->Target, 5) || std::memcmp(it->Target, it->Written, 5) != 0) return false;
    if (!WriteCode(it->Target, it->Saved, 5)) return false;
    VirtualFree(it->Block, 0, MEM_RELEASE);
    list.erase(it);
    return true;
}

// ---- Import tables ----------------------------------------------------------------------------

void *ResolveImportThunk(void *Function)
{
    TReadableCache cache;
    return ResolveThunkWith(Function, cache);
}

namespace {

struct TImportWalk {
    void *Real;
    void *Replacement;
    std::vector<HMODULE> Visited;
    TReadableCache Cache;
    int Count = 0;

    void Module(HMODULE module)
    {
        if (!module || std::find(Visited.begin(), Visited.end(), module) != Visited.end()) return;
        Visited.push_back(module);
        auto *base = reinterpret_cast<uint8_t *>(module);
        if (!Accessible(base, 64)) return;
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 0x10000) return;
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
        if (!Accessible(nt, sizeof(IMAGE_NT_HEADERS)) || nt->Signature != IMAGE_NT_SIGNATURE ||
            nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
            nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
            return;
        const uint32_t imageSize = nt->OptionalHeader.SizeOfImage;
        const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress || dir.VirtualAddress >= imageSize) return;
        auto inImage = [&](uint32_t rva, size_t size) { return rva < imageSize && size <= imageSize - rva; };
        for (uint32_t at = dir.VirtualAddress; inImage(at, sizeof(IMAGE_IMPORT_DESCRIPTOR));
             at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto *desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + at);
            if (!Accessible(desc, sizeof(*desc)) || !desc->Name) break;
            if (!inImage(desc->Name, 1)) continue;
            const char *name = reinterpret_cast<const char *>(base + desc->Name);
            // Bounded name: import names are short.
            char copy[MAX_PATH] = {};
            size_t len = 0;
            while (len + 1 < sizeof(copy) && inImage(desc->Name + uint32_t(len), 1) && name[len]) {
                copy[len] = name[len];
                ++len;
            }
            Module(GetModuleHandleA(copy));
            if (!desc->FirstThunk) continue;
            for (uint32_t slotRva = desc->FirstThunk; inImage(slotRva, sizeof(void *)); slotRva += sizeof(void *)) {
                void **slot = reinterpret_cast<void **>(base + slotRva);
                if (!Cache.Readable(slot, sizeof(void *))) break;
                void *value = *slot;
                if (!value) break;
                if (value != Real && ResolveThunkWith(value, Cache) != Real) continue;
                SIZE_T written = 0;
                if (WriteProcessMemory(GetCurrentProcess(), slot, &Replacement, sizeof(void *), &written) &&
                    written == sizeof(void *))
                    ++Count;
            }
        }
    }
};

}   // namespace

int PatchImport(void *Function, void *Replacement, void *&Previous)
{
    void *real = ResolveImportThunk(Function);
    Previous = real;
    if (!real || !Replacement) return 0;
    TImportWalk walk{real, Replacement, {}, {}};
    walk.Module(GetModuleHandleW(nullptr));
    return walk.Count;
}

// ---- Hook sets --------------------------------------------------------------------------------

TApiHookSet::TApiHookSet(const wchar_t *ModuleName, std::vector<TApiHookEntry> Entries, int MinImportSlots)
    : FModule(ModuleName ? ModuleName : L""), FEntries(std::move(Entries)), FReal(FEntries.size(), nullptr),
      FDetoured(FEntries.size(), false), FMinImportSlots(MinImportSlots)
{
}

bool TApiHookSet::Install(bool PreferImports)
{
    if (FInstalled) return true;
    if (FEntries.empty()) return false;
    HMODULE module = GetModuleHandleW(FModule.c_str());
    if (!module) return false;
    // Every previous pointer holds the real function before anything can lead to a replacement.
    for (size_t i = 0; i < FEntries.size(); ++i) {
        FReal[i] = reinterpret_cast<void *>(GetProcAddress(module, FEntries[i].ProcName));
        if (FEntries[i].Previous) *FEntries[i].Previous = FReal[i];
    }
    const TApiHookEntry &first = FEntries[0];
    if (!FReal[0] || !first.Previous || !first.Replacement) return false;

    if (PreferImports) {
        void *ignored = nullptr;
        FFirstSlots = PatchImport(FReal[0], first.Replacement, ignored);
        if (FFirstSlots >= FMinImportSlots) {
            for (size_t i = 1; i < FEntries.size(); ++i)
                if (FReal[i] && FEntries[i].Previous && FEntries[i].Replacement)
                    PatchImport(FReal[i], FEntries[i].Replacement, ignored);
            FMode = hmImport;
            FInstalled = true;
            return true;
        }
        // Too few slots for the import route: the ones written go back before the detours.
        if (FFirstSlots > 0) PatchImport(first.Replacement, FReal[0], ignored);
    }

    if (!HookFunction(FReal[0], first.Replacement, *first.Previous)) return false;
    FDetoured[0] = true;
    for (size_t i = 1; i < FEntries.size(); ++i)
        if (FReal[i] && FEntries[i].Previous && FEntries[i].Replacement)
            FDetoured[i] = HookFunction(FReal[i], FEntries[i].Replacement, *FEntries[i].Previous);
    FMode = hmDetour;
    FInstalled = true;
    return true;
}

bool TApiHookSet::Remove()
{
    if (!FInstalled) return false;
    if (FMode == hmDetour) {
        for (size_t i = 0; i < FEntries.size(); ++i) {
            if (!FDetoured[i]) continue;
            // A trampoline that cannot be undone stays in place and in use.
            if (UnhookFunction(*FEntries[i].Previous)) {
                *FEntries[i].Previous = FReal[i];
                FDetoured[i] = false;
            }
        }
    }
    FInstalled = false;
    return true;
}
