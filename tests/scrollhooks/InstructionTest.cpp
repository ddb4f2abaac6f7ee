// Instruction lengths in both modes, and what makes an instruction unmovable.
#include "FSApiHook.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Expected decoding of one byte sequence in each mode; the flags are checked only in modes where
// the length is non-zero.
struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    int Length32, Length64;   // 0: undefined in that mode
    bool Rip64 = false, Branch = false;
};

const std::vector<TCase> &Cases()
{
    // In 32-bit mode, 0x48 is a one-byte instruction rather than a REX prefix, so every REX case
    // expects Length32 1. Memory offsets for moffs are 4 bytes in 32-bit mode and 8 in 64-bit
    // mode, and a 67 prefix shrinks them to 2 and 4, which gives the 5/9 and 4/6 lengths.
    static const std::vector<TCase> cases = {
        {"mov edi,edi", {0x8B, 0xFF}, 2, 2},
        {"push ebp", {0x55}, 1, 1},
        {"mov ebp,esp", {0x8B, 0xEC}, 2, 2},
        {"mov eax,[esp+4] (SIB, disp8)", {0x8B, 0x44, 0x24, 0x04}, 4, 4},
        {"push imm32", {0x68, 1, 2, 3, 4}, 5, 5},
        {"push imm16", {0x66, 0x68, 1, 2}, 4, 4},
        {"call rel32", {0xE8, 1, 2, 3, 4}, 5, 5, false, true},
        {"lea rsp,[rsp+0] (hot-patch pad)", {0x48, 0x8D, 0xA4, 0x24, 0, 0, 0, 0}, 1, 8},
        {"mov rax, imm64", {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 1, 10},
        {"mov rax,[rip+disp32]", {0x48, 0x8B, 0x05, 1, 2, 3, 4}, 1, 7, true},
        {"jmp [disp32]", {0xFF, 0x25, 1, 2, 3, 4}, 6, 6, true},
        {"REX.W beats 66 for imm", {0x66, 0x48, 0x81, 0xC4, 1, 2, 3, 4}, 2, 8},
        {"66 imm16 without REX.W", {0x66, 0x81, 0xC4, 1, 2}, 5, 5},
        {"sub rsp, imm8", {0x48, 0x83, 0xEC, 0x28}, 1, 4},
        {"jne rel8", {0x75, 0x10}, 2, 2, false, true},
        {"jmp rel8", {0xEB, 0x10}, 2, 2, false, true},
        {"loop rel8", {0xE2, 0x10}, 2, 2, false, true},
        {"jcxz rel8", {0xE3, 0x10}, 2, 2, false, true},
        {"jmp rel32", {0xE9, 1, 2, 3, 4}, 5, 5, false, true},
        {"je rel32", {0x0F, 0x84, 1, 2, 3, 4}, 6, 6, false, true},
        {"ret imm16", {0xC2, 0x08, 0x00}, 3, 3},
        {"enter", {0xC8, 0x10, 0x00, 0x00}, 4, 4},
        {"test al, imm8 (group F6)", {0xF6, 0xC0, 0x01}, 3, 3},
        {"not byte [eax] (group F6, no imm)", {0xF6, 0x10}, 2, 2},
        {"test [ebx+disp8], imm32 (group F7)", {0xF7, 0x43, 0x10, 1, 2, 3, 4}, 7, 7},
        {"fld dword [esp+8] (x87)", {0xD9, 0x44, 0x24, 0x08}, 4, 4},
        {"undefined x87 form", {0xD9, 0x08}, 0, 0},
        {"mov eax,[disp32] (SIB, no base)", {0x8B, 0x04, 0x25, 1, 2, 3, 4}, 7, 7},
        {"mov eax,[ebp+disp32]", {0x8B, 0x85, 1, 2, 3, 4}, 6, 6},
        {"16-bit addressing [bp+disp8]", {0x67, 0x8B, 0x46, 0x02}, 4, 4},
        {"16-bit addressing [disp16]; [esi] in 64-bit", {0x67, 0x8B, 0x06, 1, 2}, 5, 3},
        {"mov al, moffs", {0xA0, 1, 2, 3, 4, 5, 6, 7, 8}, 5, 9},
        {"mov al, moffs with 67", {0x67, 0xA0, 1, 2, 3, 4}, 4, 6},
        {"far call", {0x9A, 1, 2, 3, 4, 5, 6}, 7, 0},
        {"multi-byte nop", {0x0F, 0x1F, 0x44, 0x00, 0x00}, 5, 5},
        {"pshufd imm8 (three parts)", {0x66, 0x0F, 0x70, 0xC1, 0x1B}, 5, 5},
        {"0F 38 map", {0x66, 0x0F, 0x38, 0x00, 0xC1}, 5, 5},
        {"0F 3A map with imm8", {0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, 6, 6},
        {"segment prefix", {0x64, 0x8B, 0x05, 1, 2, 3, 4}, 7, 7, true},
        {"lock prefix counts alone", {0xF0, 0x01, 0x03}, 1, 1},
        {"movsxd / arpl", {0x48, 0x63, 0xC1}, 1, 3},
        {"undefined two-byte", {0x0F, 0x04}, 0, 0},
    };
    return cases;
}

TEST(InstructionLength, TableOfCasesInBothModes)
{
    // Each case is decoded from its first byte in both modes; the rest of the bytes serve only as
    // operands or padding.
    for (const TCase &c : Cases()) {
        const TInstructionInfo i32 = DecodeInstruction(c.Bytes.data(), false);
        const TInstructionInfo i64 = DecodeInstruction(c.Bytes.data(), true);
        EXPECT_EQ(i32.Length, c.Length32) << c.Name << " (32-bit)";
        EXPECT_EQ(i64.Length, c.Length64) << c.Name << " (64-bit)";
        // RipRelative and RelativeBranch are meaningful only for an instruction that decodes, so
        // undefined forms skip these checks.
        if (c.Length64) {
            EXPECT_EQ(i64.RipRelative, c.Rip64) << c.Name;
            EXPECT_EQ(i64.RelativeBranch, c.Branch) << c.Name;
        }
        // 32-bit mode has no instruction-pointer addressing.
        EXPECT_FALSE(i32.RipRelative) << c.Name;
        if (c.Length32) {
            EXPECT_EQ(i32.RelativeBranch, c.Branch) << c.Name;
        }
    }
}

TEST(InstructionLength, NilIsZeroAndHotPatchPrologueMovesFive)
{
    // A null pointer has length 0 instead of being read.
    EXPECT_EQ(InstructionLength(nullptr), 0);
    const uint8_t prologue[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x90};
    int n = 0;
    while (n < 5) n += DecodeInstruction(prologue + n, false).Length;
    EXPECT_EQ(n, 5);
}

}   // namespace
