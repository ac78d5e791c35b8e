// The per-user data folder "Orvanta": settings, staged engine, downloads, logs.
#pragma once

#include <filesystem>

namespace orvanta {

// LOCALAPPDATA/Orvanta when that variable is set and not empty; otherwise
// $XDG_DATA_HOME/Orvanta (or ~/.local/share/Orvanta); the system temporary
// folder only when neither exists. Computing the path creates nothing.
std::filesystem::path user_data_dir();

// Creates the folder (mode 0700) with its parents when missing and returns it.
std::filesystem::path ensure_user_data_dir();

}  // namespace orvanta
