#include "orvanta/layout/user_dir.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace orvanta {

namespace fs = std::filesystem;

fs::path user_data_dir() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local && *local) return fs::path(local) / "Orvanta";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Orvanta";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "Orvanta";
  return fs::temp_directory_path() / "Orvanta";
}

fs::path ensure_user_data_dir() {
  const fs::path dir = user_data_dir();
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
  }
  return dir;
}

}  // namespace orvanta
