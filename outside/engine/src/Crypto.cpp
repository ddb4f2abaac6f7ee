/*
 * Implements MD5, SHA-256, SHA-384, SHA-512, RC4 and AES-CBC over byte strings, returning each
 * result as a new string of raw bytes. Each hash copies its input, appends the standard padding
 * and bit length, and runs its compression rounds over whole blocks; SHA-384 and SHA-512 share one
 * 64-bit core that differs only in start values and output length. The AES tables are built once,
 * on the first key expansion; encryption works on big-endian column words through lookup tables,
 * while decryption works byte by byte. The CBC wrappers chain blocks through a 16-byte previous
 * block that starts as the IV.
 */
#include "Crypto.h"
#include <cstring>
#include <vector>

namespace crypto {

// ---------------------------------------------------------------- MD5
namespace {
// Callers pass shift amounts from 4 to 23, so the right shift by 32 - c never reaches the
// undefined shift by 32.
inline uint32_t Rol(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The additive MD5 round constants, one for each of the 64 rounds.
const uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Left-rotation amount for each round; each group of 16 rounds cycles through its own four
// amounts.
const int kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
}  // namespace

// Returns the 16 raw digest bytes, not hex text.
std::string Md5(std::string_view data)
{
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::string msg(data);
    // Counted in 64 bits so inputs of 512 MiB or more keep their full bit length.
    uint64_t bits = uint64_t(data.size()) * 8;
    // Padding: a 0x80 byte, then zeros up to 56 mod 64, then the 8-byte length. A 3-byte input
    // grows to 4, then 56, then 64 bytes (one block); a 56-byte input grows to 57, then 120, then
    // 128 (two blocks).
    msg += char(0x80);
    while (msg.size() % 64 != 56) msg += char(0);
    // MD5 stores the bit length little-endian, low byte first.
    for (int i = 0; i < 8; ++i) msg += char((bits >> (8 * i)) & 0xFF);
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[16];
        // Message words are read little-endian, four bytes each.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t((unsigned char)msg[off + 4 * i]) | uint32_t((unsigned char)msg[off + 4 * i + 1]) << 8 |
                   uint32_t((unsigned char)msg[off + 4 * i + 2]) << 16 | uint32_t((unsigned char)msg[off + 4 * i + 3]) << 24;
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Each quarter of 16 rounds has its own boolean function and its own order of message
            // words; for example, round 17 uses word (5*17+1)%16 = 6.
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
            else { f = c ^ (b | ~d); g = (7 * i) % 16; }
            // Rotates the four registers: a takes the old d, and only b receives the new mixed
            // value.
            uint32_t tmp = d;
            d = c;
            c = b;
            b = b + Rol(a + f + kMd5K[i] + w[g], kMd5S[i]);
            a = tmp;
        }
        // Adds the block's result into the chaining state, so each block builds on every earlier
        // one.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    }
    std::string out(16, '\0');
    // The digest is h[0]..h[3], each written low byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = char((h[i] >> (8 * j)) & 0xFF);
    return out;
}

// ---------------------------------------------------------------- SHA-2
namespace {
// Right rotations; every caller passes an amount from 1 to 63, so no shift reaches the full width.
inline uint32_t Ror32(uint32_t x, int c) { return (x >> c) | (x << (32 - c)); }
inline uint64_t Ror64(uint64_t x, int c) { return (x >> c) | (x << (64 - c)); }

// The SHA-256 round constants, one for each of the 64 rounds.
const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
    0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
    0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
    0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
    0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
    0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The 80 SHA-512 round constants, shared by SHA-384 and SHA-512.
const uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL, 0x3956c25bf348b538ULL,
    0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL, 0xd807aa98a3030242ULL, 0x12835b0145706fbeULL,
    0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL, 0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL,
    0xc19bf174cf692694ULL, 0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL, 0x983e5152ee66dfabULL,
    0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL, 0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL,
    0x06ca6351e003826fULL, 0x142929670a0e6e70ULL, 0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL,
    0x53380d139d95b3dfULL, 0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL, 0xd192e819d6ef5218ULL,
    0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL, 0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL,
    0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL, 0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL,
    0x682e6ff3d6b2b8a3ULL, 0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL, 0xca273eceea26619cULL,
    0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL, 0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL,
    0x113f9804bef90daeULL, 0x1b710b35131c471bULL, 0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL,
    0x431d67c49c100d4cULL, 0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

// The SHA-512 compression over 128-byte blocks; the start values in init and the output length in
// outLen choose the variant.
std::string Sha512Family(std::string_view data, const uint64_t init[8], size_t outLen)
{
    uint64_t h[8];
    std::memcpy(h, init, sizeof h);
    std::string msg(data);
    uint64_t bits = uint64_t(data.size()) * 8;
    msg += char(0x80);
    while (msg.size() % 128 != 112) msg += char(0);
    // The upper 8 bytes of the 128-bit length are always zero, because the bit count is kept in 64
    // bits.
    for (int i = 0; i < 8; ++i) msg += char(0);
    for (int i = 7; i >= 0; --i) msg += char((bits >> (8 * i)) & 0xFF);
    uint64_t w[80];
    for (size_t off = 0; off < msg.size(); off += 128) {
        for (int i = 0; i < 16; ++i) {
            uint64_t v = 0;
            // Each message word is read big-endian, eight bytes at a time.
            for (int j = 0; j < 8; ++j) v = (v << 8) | (unsigned char)msg[off + 8 * i + j];
            w[i] = v;
        }
        // Expands the 16 message words to 80, each word built from four earlier ones.
        for (int i = 16; i < 80; ++i) {
            uint64_t s0 = Ror64(w[i - 15], 1) ^ Ror64(w[i - 15], 8) ^ (w[i - 15] >> 7);
            uint64_t s1 = Ror64(w[i - 2], 19) ^ Ror64(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 80; ++i) {
            uint64_t S1 = Ror64(e, 14) ^ Ror64(e, 18) ^ Ror64(e, 41);
            uint64_t ch = (e & f) ^ (~e & g);
            uint64_t t1 = hh + S1 + ch + kSha512K[i] + w[i];
            uint64_t S0 = Ror64(a, 28) ^ Ror64(a, 34) ^ Ror64(a, 39);
            uint64_t mj = (a & b) ^ (a & c) ^ (b & c);
            uint64_t t2 = S0 + mj;
            // Shifts the eight registers down by one; only a and e take newly computed values.
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    std::string out;
    for (int i = 0; i < 8; ++i)
        for (int j = 7; j >= 0; --j) out += char((h[i] >> (8 * j)) & 0xFF);
    // SHA-384 keeps the first 48 of the 64 bytes, that is h[0]..h[5]; SHA-512 keeps all of them.
    out.resize(outLen);
    return out;
}
}  // namespace

// Returns the 32 raw digest bytes.
std::string Sha256(std::string_view data)
{
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string msg(data);
    uint64_t bits = uint64_t(data.size()) * 8;
    msg += char(0x80);
    while (msg.size() % 64 != 56) msg += char(0);
    // Unlike MD5, the bit length is stored big-endian.
    for (int i = 7; i >= 0; --i) msg += char((bits >> (8 * i)) & 0xFF);
    uint32_t w[64];
    for (size_t off = 0; off < msg.size(); off += 64) {
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t((unsigned char)msg[off + 4 * i]) << 24 | uint32_t((unsigned char)msg[off + 4 * i + 1]) << 16 |
                   uint32_t((unsigned char)msg[off + 4 * i + 2]) << 8 | uint32_t((unsigned char)msg[off + 4 * i + 3]);
        // Expands the 16 message words to 64 for the rounds.
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Ror32(w[i - 15], 7) ^ Ror32(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Ror32(w[i - 2], 17) ^ Ror32(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t S1 = Ror32(e, 6) ^ Ror32(e, 11) ^ Ror32(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = hh + S1 + ch + kSha256K[i] + w[i];
            uint32_t S0 = Ror32(a, 2) ^ Ror32(a, 13) ^ Ror32(a, 22);
            uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = S0 + mj;
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    std::string out;
    for (int i = 0; i < 8; ++i)
        for (int j = 3; j >= 0; --j) out += char((h[i] >> (8 * j)) & 0xFF);
    return out;
}

std::string Sha384(std::string_view data)
{
    // SHA-384 uses its own start values; with the same start values as SHA-512 its output would
    // just be a truncated SHA-512.
    static const uint64_t init[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL, 0x152fecd8f70e5939ULL,
                                     0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL, 0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
    return Sha512Family(data, init, 48);
}

std::string Sha512(std::string_view data)
{
    static const uint64_t init[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
                                     0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
    return Sha512Family(data, init, 64);
}

// ---------------------------------------------------------------- RC4
std::string Rc4(std::string_view key, std::string_view data)
{
    // The cipher XORs the keystream into a copy, so the same call both encrypts and decrypts.
    std::string out(data);
    // An empty key leaves the data unchanged; it also keeps the key schedule from taking a modulo
    // by zero.
    if (key.empty()) return out;
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = (unsigned char)i;
    // The key schedule repeats the key cyclically; with a 5-byte key, step 7 uses key[2].
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + (unsigned char)key[i % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    // Each output byte advances i and j, swaps two entries, and XORs in the entry their sum
    // selects.
    for (auto &c : out) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        c = char((unsigned char)c ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// ---------------------------------------------------------------- AES
namespace {
// Both tables stay all zero until InitTables runs.
unsigned char kSbox[256], kInvSbox[256];

// Multiplies by 2 in GF(2^8), reducing by 0x1b when the top bit shifts out.
inline unsigned char XTime(unsigned char x) { return (unsigned char)((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }
// Shift-and-add multiplication in GF(2^8); it loops once for each bit of b, so at most 8 times.
unsigned char GMul(unsigned char a, unsigned char b)
{
    unsigned char p = 0;
    while (b) {
        if (b & 1) p ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return p;
}

void BuildTables()
{
    // S-box from the multiplicative inverse in GF(2^8) and the affine map.
    unsigned char p = 1, q = 1;
    do {
        // Multiplies p by 3 in GF(2^8).
        p = (unsigned char)(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
        // Divides q by 3, so q remains the multiplicative inverse of p at every step.
        q ^= q << 1;
        q ^= q << 2;
        q ^= q << 4;
        if (q & 0x80) q ^= 0x09;
        // Applies the affine map: q XORed with its rotations by 1 to 4 bits; the constant 0x63 is
        // added below.
        unsigned char x = (unsigned char)(q ^ (q << 1 | q >> 7) ^ (q << 2 | q >> 6) ^ (q << 3 | q >> 5) ^ (q << 4 | q >> 4));
        kSbox[p] = (unsigned char)(x ^ 0x63);
    } while (p != 1);
    // Zero has no inverse, so its entry is just the affine constant.
    kSbox[0] = 0x63;
    // Inverts the permutation for decryption.
    for (int i = 0; i < 256; ++i) kInvSbox[kSbox[i]] = (unsigned char)i;
}

// One round of SubBytes and MixColumns per byte and row, as whole columns: kTe[r][x] is the column
// a byte x in row r contributes.
uint32_t kTe[4][256];

void BuildColumnTables()
{
    for (int x = 0; x < 256; ++x) {
        // s, 2s and 3s are the S-box output multiplied by the three MixColumns coefficients.
        const uint32_t s = kSbox[x], s2 = XTime(kSbox[x]), s3 = s2 ^ s;
        // A byte in row 0 contributes 2s, s, s and 3s to output rows 0 to 3, top byte first.
        const uint32_t w = (s2 << 24) | (s << 16) | (s << 8) | s3;
        kTe[0][x] = w;
        // A byte in row r contributes the same column rotated right by 8r bits; for row 1 this
        // gives 3s, 2s, s, s.
        kTe[1][x] = (w >> 8) | (w << 24);
        kTe[2][x] = (w >> 16) | (w << 16);
        kTe[3][x] = (w >> 24) | (w << 8);
    }
}

void InitTables()
{
    // C++ initializes a function-local static exactly once, even when several threads call at the
    // same time, so the tables are built once before any key is used.
    static const bool ready = (BuildTables(), BuildColumnTables(), true);
    (void)ready;
}

inline uint32_t LoadBe(const unsigned char *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
inline void StoreBe(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

struct AesKey {
    int rounds = 0;
    // 240 bytes hold 15 round keys of 16 bytes, the number a 14-round key needs.
    unsigned char rk[240];
    // Holds the same round keys as big-endian words for the table-driven encryption.
    uint32_t words[60];  // rk as big-endian words
};

// Callers pass 16- or 32-byte keys: a 16-byte key gives nk 4, 10 rounds and 44 words, and a
// 32-byte key gives nk 8, 14 rounds and 60 words.
AesKey Expand(std::string_view key)
{
    InitTables();
    AesKey k;
    int nk = int(key.size() / 4);
    k.rounds = nk + 6;
    int total = 4 * (k.rounds + 1);
    // The key fills the first nk words; the key must be at most 32 bytes, or this copy overruns
    // rk.
    std::memcpy(k.rk, key.data(), key.size());
    unsigned char rcon = 1;
    for (int i = nk; i < total; ++i) {
        unsigned char t[4];
        std::memcpy(t, k.rk + 4 * (i - 1), 4);
        // At the start of each key-length group, the previous word is rotated by one byte, run
        // through the S-box and XORed with rcon.
        if (i % nk == 0) {
            unsigned char u = t[0];
            t[0] = (unsigned char)(kSbox[t[1]] ^ rcon);
            t[1] = kSbox[t[2]];
            t[2] = kSbox[t[3]];
            t[3] = kSbox[u];
            // rcon doubles in the field: 1, 2, 4 and so on up to 0x80, then 0x1b and 0x36.
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (auto &b : t) b = kSbox[b];
        }
        // Each new word is the word nk places back XORed with the transformed previous word.
        for (int j = 0; j < 4; ++j) k.rk[4 * i + j] = (unsigned char)(k.rk[4 * (i - nk) + j] ^ t[j]);
    }
    // EncryptBlock reads the words and DecryptBlock reads the bytes, so both forms must be filled.
    for (int i = 0; i < total; ++i) k.words[i] = LoadBe(k.rk + 4 * i);
    return k;
}

// Encrypts one 16-byte block in place.
void EncryptBlock(const AesKey &k, unsigned char *s)
{
    // The state as four big-endian columns; ShiftRows picks row r of column c + r.
    const uint32_t *rk = k.words;
    uint32_t c0 = LoadBe(s) ^ rk[0], c1 = LoadBe(s + 4) ^ rk[1], c2 = LoadBe(s + 8) ^ rk[2], c3 = LoadBe(s + 12) ^ rk[3];
    // Computes one output column of a full round: SubBytes, ShiftRows and MixColumns through kTe,
    // then the round key.
    auto mix = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
        return kTe[0][a >> 24] ^ kTe[1][(b >> 16) & 0xFF] ^ kTe[2][(c >> 8) & 0xFF] ^ kTe[3][d & 0xFF] ^ key;
    };
    // Rounds 1 to rounds-1 are full rounds; the last round follows separately.
    for (int r = 1; r < k.rounds; ++r) {
        const uint32_t *key = rk + 4 * r;
        const uint32_t t0 = mix(c0, c1, c2, c3, key[0]), t1 = mix(c1, c2, c3, c0, key[1]), t2 = mix(c2, c3, c0, c1, key[2]),
                       t3 = mix(c3, c0, c1, c2, key[3]);
        // The columns are assigned only after all four are computed, because each new column reads
        // all four old ones.
        c0 = t0;
        c1 = t1;
        c2 = t2;
        c3 = t3;
    }
    // The last round has no MixColumns, so it looks up the S-box directly and places each byte in
    // its own row.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
        return ((uint32_t(kSbox[a >> 24]) << 24) | (uint32_t(kSbox[(b >> 16) & 0xFF]) << 16) |
                (uint32_t(kSbox[(c >> 8) & 0xFF]) << 8) | kSbox[d & 0xFF]) ^
               key;
    };
    const uint32_t *key = rk + 4 * k.rounds;
    StoreBe(s, last(c0, c1, c2, c3, key[0]));
    StoreBe(s + 4, last(c1, c2, c3, c0, key[1]));
    StoreBe(s + 8, last(c2, c3, c0, c1, key[2]));
    StoreBe(s + 12, last(c3, c0, c1, c2, key[3]));
}

// Decrypts one block in place. k must come from Expand, which is what builds kInvSbox.
void DecryptBlock(const AesKey &k, unsigned char *s)
{
    // Decryption starts with the last round key.
    for (int i = 0; i < 16; ++i) s[i] ^= k.rk[16 * k.rounds + i];
    for (int r = k.rounds - 1; r >= 0; --r) {
        unsigned char t[16];
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) t[4 * ((c + row) % 4) + row] = s[4 * c + row];
        // Inverse SubBytes, then the XOR with round key r.
        for (int i = 0; i < 16; ++i) s[i] = (unsigned char)(kInvSbox[t[i]] ^ k.rk[16 * r + i]);
        // Inverse MixColumns follows every round except the one with the first round key, matching
        // the final encryption round that has no MixColumns.
        if (r != 0) {
            for (int c = 0; c < 4; ++c) {
                unsigned char *col = s + 4 * c;
                unsigned char a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // Each output row uses the coefficients 14, 11, 13 and 9, rotated one place per
                // row.
                col[0] = (unsigned char)(GMul(a0, 14) ^ GMul(a1, 11) ^ GMul(a2, 13) ^ GMul(a3, 9));
                col[1] = (unsigned char)(GMul(a0, 9) ^ GMul(a1, 14) ^ GMul(a2, 11) ^ GMul(a3, 13));
                col[2] = (unsigned char)(GMul(a0, 13) ^ GMul(a1, 9) ^ GMul(a2, 14) ^ GMul(a3, 11));
                col[3] = (unsigned char)(GMul(a0, 11) ^ GMul(a1, 13) ^ GMul(a2, 9) ^ GMul(a3, 14));
            }
        }
    }
}
}  // namespace

// Returns an empty string for any other key size, or when there is no IV and fewer than 16 bytes
// of data.
std::string AesCbcDecrypt(std::string_view key, std::string_view data, bool removePadding, std::string_view iv)
{
    if (key.size() != 16 && key.size() != 32) return {};
    unsigned char prev[16] = {};
    // An explicit IV must be exactly 16 bytes; any other size makes the first 16 bytes of data the
    // IV.
    if (iv.size() == 16) {
        std::memcpy(prev, iv.data(), 16);
    } else {
        if (data.size() < 16) return {};
        std::memcpy(prev, data.data(), 16);
        data.remove_prefix(16);
    }
    AesKey k = Expand(key);
    // A trailing partial block is dropped; 40 bytes after the IV give two blocks, and the last 8
    // bytes are ignored.
    size_t blocks = data.size() / 16;
    std::string out(blocks * 16, '\0');
    for (size_t b = 0; b < blocks; ++b) {
        unsigned char blk[16], cur[16];
        std::memcpy(cur, data.data() + 16 * b, 16);
        std::memcpy(blk, cur, 16);
        DecryptBlock(k, blk);
        for (int i = 0; i < 16; ++i) out[16 * b + i] = char(blk[i] ^ prev[i]);
        // The ciphertext block, not the decrypted block, chains into the next XOR.
        std::memcpy(prev, cur, 16);
    }
    if (removePadding && !out.empty()) {
        unsigned char pad = (unsigned char)out.back();
        // Padding is removed only when the last byte n is 1 to 16 and the last n bytes all equal
        // n; a final ...03 03 03 loses three bytes, and any mismatch leaves the output whole.
        if (pad >= 1 && pad <= 16 && pad <= out.size()) {
            bool ok = true;
            for (size_t i = out.size() - pad; i < out.size(); ++i) ok = ok && (unsigned char)out[i] == pad;
            if (ok) out.resize(out.size() - pad);
        }
    }
    return out;
}

// Returns an empty string unless the key is 16 or 32 bytes and the IV is exactly 16 bytes.
std::string AesCbcEncryptNoPad(std::string_view key, std::string_view iv, std::string_view data)
{
    if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) return {};
    AesKey k = Expand(key);
    unsigned char prev[16];
    std::memcpy(prev, iv.data(), 16);
    // Bytes beyond the last whole block are ignored, not padded.
    std::string out(data.size() / 16 * 16, '\0');
    for (size_t b = 0; b < data.size() / 16; ++b) {
        unsigned char blk[16];
        // Each plaintext block is XORed with the previous ciphertext block, or with the IV for the
        // first block.
        for (int i = 0; i < 16; ++i) blk[i] = (unsigned char)(data[16 * b + i] ^ prev[i]);
        EncryptBlock(k, blk);
        std::memcpy(prev, blk, 16);
        std::memcpy(&out[16 * b], blk, 16);
    }
    return out;
}

}  // namespace crypto
