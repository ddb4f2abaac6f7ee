// Texts of SOCKS5 proxy errors.
#pragma once

// Used when the proxy sends nothing within the wait for a reply.
inline constexpr const wchar_t *sSocksTimeout = L"timeout";
// Used when the proxy does not echo the offered authentication method.
inline constexpr const wchar_t *sSocksInvalidAuthMethod = L"Invalid socks authentication method.";
// Used for credentials over 255 bytes or a refused login.
inline constexpr const wchar_t *sSocksAuthError = L"Authentication error to socks server.";
// The texts from here to sSocksAddrNotSupported follow the failed-connect reply codes 1 to 8 in
// order.
inline constexpr const wchar_t *sSocksGeneralFailure = L"General SOCKS server failure.";
inline constexpr const wchar_t *sSocksNotAllowed = L"Connection not allowed by ruleset.";
inline constexpr const wchar_t *sSocksNetUnreachable = L"Network unreachable.";
inline constexpr const wchar_t *sSocksHostUnreachable = L"Host unreachable.";
inline constexpr const wchar_t *sSocksConnRefused = L"Connection refused.";
inline constexpr const wchar_t *sSocksTTLExpired = L"TTL expired.";
inline constexpr const wchar_t *sSocksCmdNotSupported = L"Command not supported.";
// Also used for an empty host name, one over 255 bytes, or an unknown address type in the reply.
inline constexpr const wchar_t *sSocksAddrNotSupported = L"Address type not supported.";
// Used for any reply code above 8.
inline constexpr const wchar_t *sSocksUnknownError = L"Unknown socks error.";
