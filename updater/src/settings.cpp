// The per-user settings file and the schedule of the silent update check.
#include <chrono>
#include <cmath>
#include <mutex>

#include "internal.hpp"

namespace orvanta::updater {

namespace {

// Two threads of the GUI process write settings; each write is a read,
// change and replace of the whole file, so without this lock one thread's
// key could be lost under the other's rename.
std::mutex& settings_mutex() {
  static std::mutex mu;
  return mu;
}

nlohmann::ordered_json read_settings_object() {
  const std::string path = _settings_path();
  if (!detail::is_regular_file(path)) return nlohmann::ordered_json::value_t::discarded;
  return detail::parse_json(detail::read_file(path));
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

nlohmann::json read_setting(const std::string& key, const nlohmann::json& default_value) {
  try {
    const auto obj = read_settings_object();
    if (!obj.is_object()) return default_value;
    const auto it = obj.find(key);
    if (it == obj.end()) return default_value;
    return nlohmann::json(*it);
  } catch (...) {
    return default_value;
  }
}

void write_setting(const std::string& key, const nlohmann::json& value) {
  try {
    std::lock_guard lock(settings_mutex());
    detail::ensure_appdata_dir();
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    try {
      auto stored = read_settings_object();
      if (!stored.is_discarded()) obj = std::move(stored);
    } catch (...) {
      // An unreadable file is replaced by one that holds only this key.
    }
    if (!obj.is_object()) return;  // valid JSON that is not an object stays as it is
    obj[key] = nlohmann::ordered_json(value);
    detail::write_file_replacing(_settings_path(), detail::dump_one_line(obj));
  } catch (...) {
    // Settings writes never fail their caller.
  }
}

bool auto_update_enabled() { return detail::truthy(read_setting(AUTO_CHECK_KEY, true)); }

void set_auto_update_enabled(bool value) { write_setting(AUTO_CHECK_KEY, value); }

bool should_auto_check(double min_hours) {
  if (!auto_update_enabled()) return false;
  const nlohmann::json v = read_setting(LAST_CHECK_TS_KEY, 0);
  double last = 0.0;
  if (!detail::truthy(v)) last = 0.0;
  else if (v.is_boolean()) last = 1.0;
  else if (v.is_number()) last = v.get<double>();
  else if (v.is_string()) last = detail::text_to_double(v.get<std::string>()).value_or(0.0);
  const double passed = now_seconds() - last;
  return passed >= min_hours * 3600.0;  // NaN compares false
}

void note_check(const std::string& summary) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  write_setting(LAST_CHECK_TS_KEY,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
  write_setting(LAST_CHECK_MSG_KEY, summary);
}

std::pair<long long, std::string> last_check_info() {
  const nlohmann::ordered_json ts(read_setting(LAST_CHECK_TS_KEY, 0));
  long long seconds = 0;
  if (detail::truthy(ts)) {
    if (ts.is_string()) seconds = detail::text_to_whole(ts.get<std::string>()).value_or(0);
    else if (ts.is_boolean() || ts.is_number()) seconds = detail::to_whole(ts).value_or(0);
  }
  const nlohmann::ordered_json msg(read_setting(LAST_CHECK_MSG_KEY, ""));
  std::string summary = detail::truthy(msg) ? detail::text_form(msg) : std::string();
  return {seconds, summary};
}

}  // namespace orvanta::updater
