#pragma once

// The program's version.
namespace app {

inline constexpr int versionMajor = 1;
inline constexpr int versionMinor = 2;
inline constexpr int versionPatch = 643;

} // namespace app
