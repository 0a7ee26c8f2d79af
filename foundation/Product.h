#pragma once

// The product's name: the folder, log and lock file names and the texts the
// operator reads are made from it.
inline constexpr const char* ProductName = "Lumivox";
