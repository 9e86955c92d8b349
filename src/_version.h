#pragma once

// The application's version, compared with the update server's.
inline constexpr char __version__[] = "1.0.0";
