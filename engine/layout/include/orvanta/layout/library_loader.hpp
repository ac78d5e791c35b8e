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

// Opens the library file at `file` (any name, for example a staged copy whose
// file name carries its build) and returns the result of its
// orvanta_<name>_api function, as load_library_api does.
const void* load_library_file(const std::string& name, const std::filesystem::path& file);

template <class Api>
const Api& load_api(const std::string& name, const std::filesystem::path& dir = {}) {
  return *static_cast<const Api*>(load_library_api(name, dir));
}

}  // namespace orvanta
