// The per-user data folder "Orvanta": settings, staged engine, downloads, logs.
#pragma once

#include <filesystem>

namespace orvanta {

// LOCALAPPDATA/Orvanta when that variable is set and not empty; otherwise
// $XDG_DATA_HOME/Orvanta (absolute only), else ~/.local/share/Orvanta (the
// home from HOME or the password database); a folder of this user's own in the
// temporary folder ("Orvanta-<uid>") only when there is no home at all.
// Computing the path creates nothing.
std::filesystem::path user_data_dir();

// True when user_data_dir() is the last resort in the shared temporary folder,
// which must then be checked to be this user's own before it is trusted.
bool user_data_dir_is_shared_fallback();

// Creates the folder (mode 0700) with its parents when missing and returns it.
std::filesystem::path ensure_user_data_dir();

}  // namespace orvanta
