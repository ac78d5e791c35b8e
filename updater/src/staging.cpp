// The staged engine: verification, activation at process start, the module
// table of the process, and discarding a staged set.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "internal.hpp"
#include "orvanta/layout/library_loader.hpp"

namespace fs = std::filesystem;

namespace orvanta::updater {

namespace detail {
std::atomic<int> ACTIVE_BUILD{ENGINE_BUILD};
}  // namespace detail

namespace {

// Holds the digest of a staged manifest whose activation failed: that build
// is not tried again.
constexpr const char* FAILED_MARK = "activation_failed";
// Set for the restarted program, in case the mark could not be written.
constexpr const char* FAILED_ENV = "ORVANTA_ENGINE_FALLBACK";
// "<prefix><pid>" holds the digest of the manifest that process is loading.
// Left behind by a process that is gone, it tells of a build whose loading
// killed the process.
constexpr const char* ACTIVATING_PREFIX = ".activating-";

struct ModuleTable {
  std::recursive_mutex mu;
  std::map<std::string, const void*> entries;
  fs::path engine_dir;
};

ModuleTable& table() {
  static ModuleTable t;
  return t;
}

struct StagedRead {
  std::string bytes;
  std::string sig;
};

// manifest.json and manifest.sig when both exist and the signature holds.
std::optional<StagedRead> read_signed_manifest(const std::string& dir) {
  const std::string mj = (fs::path(dir) / "manifest.json").string();
  const std::string ms = (fs::path(dir) / "manifest.sig").string();
  if (!detail::is_regular_file(mj) || !detail::is_regular_file(ms)) return std::nullopt;
  StagedRead r;
  r.bytes = detail::read_file(mj);
  const std::string sig = detail::read_file(ms);
  if (!detail::valid_utf8(sig)) return std::nullopt;
  r.sig = detail::strip(sig);
  if (!_verify_sig(r.bytes, r.sig)) return std::nullopt;
  return r;
}

// The mark holds the digest on its first line and, for a build refused as
// not fitting the program, the reason on the second.
void mark_failed(const std::string& dir, const std::string& digest, const std::string& reason = "") {
  try {
    detail::write_file_replacing((fs::path(dir) / FAILED_MARK).string(),
                                 digest + "\n" + (reason.empty() ? "" : reason + "\n"));
  } catch (...) {
  }
}

// The first line of the mark (the digest) and the rest (the reason).
std::pair<std::string, std::string> read_mark(const std::string& dir) {
  const std::string mark = (fs::path(dir) / FAILED_MARK).string();
  if (!detail::is_regular_file(mark)) return {};
  const std::string text = detail::read_file(mark);
  const size_t nl = text.find('\n');
  if (nl == std::string::npos) return {detail::strip(text), ""};
  return {detail::strip(text.substr(0, nl)), detail::strip(text.substr(nl + 1))};
}

bool marked_failed(const std::string& dir, const std::string& digest) {
  const char* env = std::getenv(FAILED_ENV);
  if (env && digest == env) return true;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(ACTIVATING_PREFIX, 0) != 0) continue;
      const auto pid = detail::text_to_whole(name.substr(std::string(ACTIVATING_PREFIX).size()));
      if (!pid || *pid <= 0 || *pid == getpid()) continue;
      if (kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;  // still running
      const bool same = detail::strip(detail::read_file(it->path().string())) == digest;
      detail::remove_file(it->path().string());
      if (same) mark_failed(dir, digest);
    }
    return read_mark(dir).first == digest;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> read_cmdline() {
  std::vector<std::string> args;
  try {
    const std::string raw = detail::read_file("/proc/self/cmdline");
    std::size_t start = 0;
    while (start < raw.size()) {
      const std::size_t end = raw.find('\0', start);
      args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } catch (...) {
  }
  return args;
}

// Marks the staged build as failed and starts the program afresh, which then
// runs the installed engine. Returns only when the new start is impossible.
void restart_without(const std::string& dir, const std::string& digest, const std::string& reason) {
  mark_failed(dir, digest, reason);
  // Should the mark not be written, the variable still keeps the restarted
  // program off this build.
  setenv(FAILED_ENV, digest.c_str(), 1);
  const auto args = read_cmdline();
  if (args.empty()) return;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
}

}  // namespace

std::string _override_dir() { return (fs::path(_appdata_dir()) / "engine").string(); }

std::optional<std::string> _find_pyd(const std::string& d, const std::string& mod,
                                     const std::vector<std::string>& listed) {
  const std::set<std::string> names(listed.begin(), listed.end());
  const std::string prefix = "lib" + mod + ".";
  const std::string suffix = ".so";
  std::error_code ec;
  for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 && names.count(name))
      return it->path().string();
  }
  return std::nullopt;
}

std::optional<StagedSet> _verified_staged() {
  try {
    const std::string dir = _override_dir();
    const auto signed_manifest = read_signed_manifest(dir);
    if (!signed_manifest) return std::nullopt;
    const std::string digest = detail::sha256_hex(signed_manifest->bytes);
    if (marked_failed(dir, digest)) return std::nullopt;
    Manifest man = detail::parse_json(signed_manifest->bytes);
    if (!man.is_object()) return std::nullopt;
    const auto bit = man.find("build");
    const auto build = bit != man.end() ? detail::to_whole(*bit) : std::optional<long long>(0);
    if (!build || *build <= detail::ACTIVE_BUILD.load()) return std::nullopt;
    const auto fit = man.find("files");
    if (fit == man.end() || !fit->is_object() || fit->empty()) return std::nullopt;
    for (auto it = fit->begin(); it != fit->end(); ++it) {
      const auto comps = detail::safe_relative(it.key());
      if (!comps || comps->empty()) return std::nullopt;
      const std::string path = (fs::path(dir) / detail::join_components(*comps)).string();
      if (!detail::is_regular_file(path)) return std::nullopt;
      if (!it.value().is_string() || _sha256(path) != it.value().get<std::string>()) return std::nullopt;
    }
    return StagedSet{dir, std::move(man), digest};
  } catch (...) {
    return std::nullopt;
  }
}

int activate_pending() { return activate_pending(EngineAbi{}); }

int activate_pending(const EngineAbi& expected) {
  const auto staged = _verified_staged();
  if (!staged) return detail::ACTIVE_BUILD.load();
  const Manifest& files = staged->manifest.at("files");
  std::vector<std::string> listed;
  for (auto it = files.begin(); it != files.end(); ++it) listed.push_back(it.key());

  // Every module must have its file before anything is loaded.
  std::vector<std::string> module_files;
  for (const char* mod : IP_MODULES) {
    const auto path = _find_pyd(staged->dir, mod, listed);
    if (!path) return detail::ACTIVE_BUILD.load();
    module_files.push_back(fs::path(*path).filename().string());
  }

  // The process loads private copies of exactly the bytes it has verified:
  // nothing can change a file between its check and its loading. Copies keep
  // their names, so each library's $ORIGIN run path finds the staged copies
  // of the others and never an installed one.
  std::string load_dir;
  try {
    const std::string appdata = detail::ensure_appdata_dir();
    detail::remove_stale(appdata, ".engine-load-");
    load_dir = detail::make_temp_dir(appdata, ".engine-load-");
    for (auto it = files.begin(); it != files.end(); ++it) {
      const std::string& name = it.key();
      if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) continue;
      const std::string bytes = detail::read_file((fs::path(staged->dir) / name).string());
      if (!it.value().is_string() || detail::sha256_hex(bytes) != it.value().get<std::string>()) {
        detail::remove_tree(load_dir);
        return detail::ACTIVE_BUILD.load();
      }
      const std::string copy = (fs::path(load_dir) / name).string();
      const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) throw std::system_error(errno, std::generic_category(), copy);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(fd);
          throw std::system_error(errno, std::generic_category(), copy);
        }
        done += static_cast<std::size_t>(n);
      }
      if (close(fd) != 0) throw std::system_error(errno, std::generic_category(), copy);
    }
  } catch (...) {
    if (!load_dir.empty()) detail::remove_tree(load_dir);
    return detail::ACTIVE_BUILD.load();
  }

  // Announces the loading, so that a process that dies of it is noticed at
  // the next start.
  const std::string activating =
      (fs::path(staged->dir) / (ACTIVATING_PREFIX + std::to_string(getpid()))).string();
  try {
    detail::write_file_replacing(activating, staged->manifest_sha256 + "\n");
  } catch (...) {
  }

  auto& t = table();
  std::lock_guard lock(t.mu);
  std::vector<std::string> entered;
  bool failed = false;
  std::string reason;
  for (std::size_t i = 0; i < module_files.size(); ++i) {
    const std::string mod = IP_MODULES[i];
    try {
      const void* api = orvanta::load_library_file(mod, fs::path(load_dir) / module_files[i]);
      t.entries[mod] = api;
      entered.push_back(mod);
      // Every entry table begins with its version: a table of another layout
      // would be read past its end by this program.
      const auto want = expected.find(mod);
      if (want != expected.end() && *static_cast<const int*>(api) != want->second) {
        reason = "модуль " + mod + " версии " + std::to_string(*static_cast<const int*>(api)) +
                 ", а этой версии программы нужна " + std::to_string(want->second);
        failed = true;
        break;
      }
    } catch (...) {
      entered.push_back(mod);
      failed = true;
      break;
    }
  }
  // Once loaded, the libraries no longer need their files.
  detail::remove_tree(load_dir);
  detail::remove_file(activating);
  if (!failed) {
    const auto build = detail::to_whole(staged->manifest.value("build", Manifest(0))).value_or(ENGINE_BUILD);
    detail::ACTIVE_BUILD.store(static_cast<int>(std::min<long long>(build, std::numeric_limits<int>::max())));
    return detail::ACTIVE_BUILD.load();
  }
  // Some of the staged set is in the process now. Running the installed
  // engine beside it would mix two builds, so the program starts afresh.
  if (!reason.empty()) std::fprintf(stderr, "staged engine refused: %s\n", reason.c_str());
  restart_without(staged->dir, staged->manifest_sha256, reason);
  for (const auto& mod : entered) t.entries.erase(mod);
  return ENGINE_BUILD;
}

int active_build() { return detail::ACTIVE_BUILD.load(); }

void ended_by_supervisor(long pid) noexcept {
  if (pid <= 0) return;
  try {
    const std::string announced = (fs::path(_override_dir()) / (ACTIVATING_PREFIX + std::to_string(pid))).string();
    detail::remove_file(announced);
    detail::remove_file(announced + ".tmp");
  } catch (...) {
    // No per-user folder to speak of: then there is no announcement either.
  }
}

std::optional<int> disabled_build() {
  try {
    const std::string dir = _override_dir();
    const auto signed_manifest = read_signed_manifest(dir);
    if (!signed_manifest) return std::nullopt;
    if (!marked_failed(dir, detail::sha256_hex(signed_manifest->bytes))) return std::nullopt;
    const Manifest man = detail::parse_json(signed_manifest->bytes);
    if (!man.is_object()) return std::nullopt;
    const auto bit = man.find("build");
    const auto build = bit != man.end() ? detail::to_whole(*bit) : std::optional<long long>(0);
    if (!build || *build <= ENGINE_BUILD) return std::nullopt;
    return static_cast<int>(std::min<long long>(*build, std::numeric_limits<int>::max()));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> disabled_reason() {
  try {
    const auto build = disabled_build();
    if (!build) return std::nullopt;
    const std::string why = read_mark(_override_dir()).second;
    if (why.empty()) return std::nullopt;
    return "Загруженная сборка движка " + std::to_string(*build) + " не подходит к этой версии программы (" + why +
           "), поэтому работает встроенная сборка " + std::to_string(ENGINE_BUILD) + ".";
  } catch (...) {
    return std::nullopt;
  }
}

bool retry_disabled_build() {
  // Workers started from now on inherit this process's environment: the
  // restart variable must not keep them off the build either.
  unsetenv(FAILED_ENV);
  const std::string mark = (fs::path(_override_dir()) / FAILED_MARK).string();
  struct stat st {};
  if (lstat(mark.c_str(), &st) == 0 && unlink(mark.c_str()) != 0) return false;
  return true;
}

std::optional<int> override_build() {
  try {
    const auto signed_manifest = read_signed_manifest(_override_dir());
    if (!signed_manifest) return std::nullopt;
    const Manifest man = detail::parse_json(signed_manifest->bytes);
    if (!man.is_object()) return std::nullopt;
    const auto bit = man.find("build");
    const auto build = bit != man.end() ? detail::to_whole(*bit) : std::optional<long long>(0);
    if (!build || *build == 0) return std::nullopt;
    return static_cast<int>(std::clamp<long long>(*build, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
  } catch (...) {
    return std::nullopt;
  }
}

bool discard_override() {
  const std::string dir = _override_dir();
  bool ok = true;
  for (const char* name : {"manifest.json", "manifest.sig"}) {
    const std::string path = (fs::path(dir) / name).string();
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && unlink(path.c_str()) != 0) ok = false;
  }
  if (!ok) return false;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return true;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!fs::is_directory(it->symlink_status(ec2))) fs::remove(it->path(), ec2);
  }
  return true;
}

const void* engine_module(const std::string& name) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  const auto it = t.entries.find(name);
  if (it != t.entries.end()) return it->second;
  const fs::path dir = t.engine_dir.empty() ? orvanta::module_dir() : t.engine_dir;
  const void* api = orvanta::load_library_api(name, dir);
  t.entries[name] = api;
  return api;
}

}  // namespace orvanta::updater

extern "C" const void* orvanta_updater_engine_module(const char* name) {
  return orvanta::updater::engine_module(name ? name : "");
}

namespace orvanta::updater {

void set_engine_dir(const std::filesystem::path& dir) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.engine_dir = dir;
}

}  // namespace orvanta::updater
