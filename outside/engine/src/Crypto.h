// Hashes and ciphers the PDF standard security handler needs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace crypto {

std::string Md5(std::string_view data);
std::string Sha256(std::string_view data);
std::string Sha384(std::string_view data);
std::string Sha512(std::string_view data);

// RC4 with the given key over data (encrypts and decrypts alike).
std::string Rc4(std::string_view key, std::string_view data);

// AES-CBC with a 16- or 32-byte key. Decrypt: data starts with the IV unless iv is given;
// removePadding strips PKCS#7 padding when it is valid. A short or ragged input is decrypted
// as far as whole blocks go.
std::string AesCbcDecrypt(std::string_view key, std::string_view data, bool removePadding, std::string_view iv = {});
// Encrypt without padding (input length a multiple of 16).
std::string AesCbcEncryptNoPad(std::string_view key, std::string_view iv, std::string_view data);

}  // namespace crypto
