// Shared pieces of the updater's own sources; not part of its public surface.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanta/updater/updater.hpp"

namespace orvanta::updater::detail {

// ---- messages of the update checks ----
extern const char* const ERR_NET;
extern const char* const ERR_SIG;
extern const char* const ERR_BAD;

// Build of the engine in use in this process.
extern std::atomic<int> ACTIVE_BUILD;

// ---- files and folders ----

// Creates `path` and any missing parents with mode 0700; true when it is a
// folder afterwards.
bool make_private_dirs(const std::string& path);
// The data folder, made (0700) when missing; raises when it cannot be.
std::string ensure_appdata_dir();
// Whole content of a file; raises std::system_error.
std::string read_file(const std::string& path);
// Writes `data` to `path` + ".tmp" (never through a link), syncs it and
// renames it over `path`. Raises std::system_error.
void write_file_replacing(const std::string& path, const std::string& data);
// True when `path` names a regular file (links followed).
bool is_regular_file(const std::string& path);
// A private new folder "<parent>/<prefix>XXXXXX"; raises on failure.
std::string make_temp_dir(const std::string& parent, const std::string& prefix);
// Removes a folder tree, ignoring failures.
void remove_tree(const std::string& path) noexcept;
// Removes one file, ignoring failures.
void remove_file(const std::string& path) noexcept;
// Removes what a process that did not live to finish left in the data folder
// (entries whose names begin with `prefix`, older than a day).
void remove_stale(const std::string& dir, const std::string& prefix) noexcept;

// A relative name split into its components with "\" read as "/", empty and
// "." components dropped; nothing when the name is absolute (a leading "/" or
// "\", a drive prefix) or holds a ".." component.
std::optional<std::vector<std::string>> safe_relative(const std::string& name);
std::string join_components(const std::vector<std::string>& comps);

// ---- digests ----
std::string sha256_hex(const std::string& bytes);
std::string to_hex(const unsigned char* data, std::size_t n);

// ---- truth, text and number forms of JSON values ----

// false for null, false, 0, "", [] and {}.
bool truthy(const nlohmann::ordered_json& j);
bool truthy(const nlohmann::json& j);
// The text form of a value: a string itself, a number in its shortest form,
// true/false/null as "True"/"False"/"None", lists and objects as JSON.
std::string text_form(const nlohmann::ordered_json& j);
// A whole number read the lenient way: integers as they are, fractions cut
// toward zero, booleans as 1/0, a text of an optionally signed whole decimal
// number with blanks around it; nothing for anything else (non-finite too).
// Values beyond the 64-bit range are clamped.
std::optional<long long> to_whole(const nlohmann::ordered_json& j);
// A decimal number from a text (blanks around it allowed, "nan" and "inf"
// included); nothing when the text is not one.
std::optional<double> text_to_double(const std::string& s);
std::optional<long long> text_to_whole(const std::string& s);
// Parses JSON text strictly (a byte-order mark is refused); discarded on failure.
nlohmann::ordered_json parse_json(const std::string& text);
// One line: ", " between members and items, ": " after keys, non-ASCII as is.
std::string dump_one_line(const nlohmann::ordered_json& j);
// Whether `s` is well-formed UTF-8.
bool valid_utf8(const std::string& s);
std::string strip(const std::string& s);

// ---- HTTP ----

struct HttpRequest {
  std::string url;
  double connect_timeout = CHECK_TIMEOUT_SEC;
  double stall_timeout = CHECK_TIMEOUT_SEC;
  std::uint64_t max_bytes = 1 << 20;
  const char* user_agent = nullptr;  // nothing: the client's default headers
  // Called once when the reply's body begins (before any of it is handed
  // over) with the announced length, or -1 when none was announced.
  std::function<void(long long total)> on_start;
  // Receives the body piece by piece.
  std::function<void(const char* data, std::size_t n)> on_data;
};

struct HttpResult {
  bool ok = false;          // a 2xx reply whose body arrived whole
  long status = 0;
  std::string error;        // what went wrong, for tests and logs
  std::exception_ptr raised;  // an exception thrown by a callback
};

// Plain GET. Only "https" addresses are fetched, and "http" on a loopback
// host; redirects are followed under the same rule.
HttpResult http_get(const HttpRequest& req);

// ---- archives ----

struct UnpackLimits {
  std::uint64_t max_total_bytes = 512ull << 20;
  std::uint64_t max_entries = 4096;
};
// Checks every entry of the ZIP archive and unpacks it into `dest` (an empty
// private folder). False, with nothing unpacked, for a refused entry (an
// absolute name, a ".." component, a link, device or other special entry, an
// encrypted entry, sizes beyond the limits); false for an archive that cannot
// be read. `why` tells what was refused.
bool unpack_archive(const std::string& zip_path, const std::string& dest,
                    const UnpackLimits& limits, std::string* why);

}  // namespace orvanta::updater::detail
