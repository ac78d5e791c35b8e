// Opening engine libraries by name at run time. Each library exports one
// extern "C" function, orvanta_<name>_api(), returning its table of entries.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvanta {

class LibraryLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// File name of a library on this platform ("libsegmentation.so").
std::string library_file_name(const std::string& name);

// The folder that holds the module (program or library) this code was linked
// into: where the engine libraries sit beside it by default.
std::filesystem::path module_dir();

// Opens the library `name` from `dir` (the module's own folder when empty) and
// returns the address of its orvanta_<name>_api function's result. The library
// stays loaded for the life of the process.
const void* load_library_api(const std::string& name, const std::filesystem::path& dir = {});

template <class Api>
const Api& load_api(const std::string& name, const std::filesystem::path& dir = {}) {
  return *static_cast<const Api*>(load_library_api(name, dir));
}

}  // namespace orvanta
