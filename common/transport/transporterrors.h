/*
 * Holds each error text as an inline constexpr char array, so all source files that include it
 * share one object per text. Each array ends in a NUL and converts to const char *, which the
 * standard exceptions accept; sizeof counts that NUL, so UnexpectedHandshake has 20 characters but
 * a size of 21.
 */
#pragma once

// The fixed texts of the exceptions the transport raises. Handshake failures never leave the
// receive path of a channel: they are caught there and fail the channel.
namespace xqj::common::transport::errors {

inline constexpr char HandshakeTooLarge[] = "Local handshake payload too large";
inline constexpr char UnexpectedHandshake[] = "Unexpected handshake";
inline constexpr char HandshakeRejected[] = "Handshake rejected";
inline constexpr char HandshakeReplyOverflow[] = "Handshake reply overflow";
inline constexpr char HandshakeSendFailed[] = "Handshake send failed";
inline constexpr char NoPolicy[] = "Local channel policy factory returned no policy";
inline constexpr char NoAcceptCallback[] = "Local listener requires an acceptance callback";
inline constexpr char BadEndpointId[] = "IPC pipe endpoint must be an ASCII identifier";
inline constexpr char CannotListen[] = "Could not create local IPC listener";
inline constexpr char CannotOpenPipe[] = "Could not open local IPC pipe";
// The three user texts name successive steps: querying the user, querying its SID and encoding
// that SID. The message alone thus tells which step failed; the last three texts do the same for
// the auth broker user.
inline constexpr char CannotQueryUser[] = "Could not query IPC user";
inline constexpr char CannotQueryUserSid[] = "Could not query IPC user SID";
inline constexpr char CannotEncodeUserSid[] = "Could not encode IPC user SID";
inline constexpr char CannotCreatePermissions[] = "Could not create IPC permissions";
inline constexpr char HmacInputTooLarge[] = "HMAC input too large";
inline constexpr char CannotOpenHmac[] = "Could not open HMAC provider";
inline constexpr char CannotComputeHmac[] = "Could not compute HMAC";
inline constexpr char CannotQueryBrokerUser[] = "Could not query auth broker user";
inline constexpr char CannotQueryBrokerUserSid[] = "Could not query auth broker user SID";
inline constexpr char CannotEncodeBrokerUserSid[] = "Could not encode auth broker user SID";

} // namespace xqj::common::transport::errors
