// The editor's one road to inkpatch: loaded by name on first use, never while
// the editor library itself loads, and shared by every thread of the editor.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "orvanta/inkpatch/inkpatch.hpp"

namespace orvanta::retoucher {

// inkpatch's table, loaded the first time it is asked for; throws
// orvanta::LibraryLoadError when it cannot be loaded (the next call tries
// again). Safe to call from any thread.
const inkpatch::InkpatchApi& _inkpatch();

// The Tesseract program of the host program; handed to inkpatch at its load
// and again on the first use after each change, whenever the file exists, so
// both always use the same one.
void set_tesseract_path(const std::string& path);
std::string tesseract_path();

namespace detail {

// Finds and loads libinkpatch.so: first in `home` (the editor library's own
// folder), then in `home`/webservice once that folder exists. A folder without
// the file is passed over; a file that does not load, gives no table or a
// table of another version is an error at once.
class InkpatchLoader {
 public:
  explicit InkpatchLoader(std::filesystem::path home);
  const inkpatch::InkpatchApi& get();
  const std::vector<std::filesystem::path>& search_path() const { return dirs_; }

 private:
  std::mutex mu_;
  const inkpatch::InkpatchApi* api_ = nullptr;
  std::filesystem::path home_;
  std::vector<std::filesystem::path> dirs_;
};

}  // namespace detail
}  // namespace orvanta::retoucher
