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
// into: where the engine libraries sit beside it by default. Each module keeps
// its own copy, never one of another module: this file is linked into the
// program and into several libraries, and a copy exported by the program
// would otherwise answer for all of them with the program's folder.
[[gnu::visibility("hidden")]] std::filesystem::path module_dir();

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

// The entries of the engine library `name` as the process's module table
// holds them. A program that keeps such a table (the desktop program and its
// worker, through the updater) exports it as
//   extern "C" const void* orvanta_updater_engine_module(const char* name);
// and the library then comes from there, so that an activated staged engine is
// used and never an installed copy loaded beside it. Without such a table
// (tests, the command-line tools) the library is opened from this module's
// own folder, as load_library_api does.
const void* module_table_api(const std::string& name);

template <class Api>
const Api& module_api(const std::string& name) {
  return *static_cast<const Api*>(module_table_api(name));
}

}  // namespace orvanta
