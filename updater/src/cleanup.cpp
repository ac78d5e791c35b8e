// Tidying the "downloads" folder at start: installers already reached,
// pending installers too long unused, and partial files of broken transfers.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "internal.hpp"

namespace fs = std::filesystem;

namespace orvanta::updater {

namespace detail {
// The installer name that the clean-up may remove; group 1 is its version.
const std::regex SETUP_RE(R"(^Orvanta-Setup-([0-9][0-9.]*)\.exe$)", std::regex::icase);
}  // namespace detail

namespace {

// Element by element; a tuple that is a prefix of the other is the smaller.
bool tuple_less_equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].size() != b[i].size()) return a[i].size() < b[i].size();
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() <= b.size();
}

bool ends_with_part(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".part";
}

}  // namespace

double _age_days(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0.0;
  const double mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double days = (now - mtime) / 86400.0;
  return days > 0.0 ? days : 0.0;
}

std::pair<long long, std::uint64_t> cleanup_downloads(const std::string& current_version) {
  const fs::path dir = fs::path(_appdata_dir()) / "downloads";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {0, 0};
  const auto current = _version_tuple(current_version);
  long long files = 0;
  std::uint64_t bytes = 0;
  // A folder that cannot be listed raises to the caller.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::error_code e;
    if (!entry.is_regular_file(e)) continue;
    const std::string name = entry.path().filename().string();
    const std::string path = entry.path().string();
    bool due = false;
    if (ends_with_part(name)) {
      due = _age_days(path) > KEEP_PART_DAYS;
    } else {
      std::smatch m;
      if (!std::regex_match(name, m, detail::SETUP_RE)) continue;
      due = tuple_less_equal(_version_tuple(m[1].str()), current) || _age_days(path) > KEEP_PENDING_DAYS;
    }
    if (!due) continue;
    const auto size = fs::file_size(entry.path(), e);
    if (e) continue;
    if (unlink(path.c_str()) != 0) continue;
    ++files;
    bytes += size;
  }
  return {files, bytes};
}

}  // namespace orvanta::updater
