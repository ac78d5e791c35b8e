// Helpers of the writer's tests: reading members of a written package.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace odt_test {

// Reads a written zip package back as plain strings, which the XML check and the substring count
// take as they are. Each reader opens the archive read-only for itself and closes it before
// returning, so calls need no order.
inline std::vector<std::string> member_names(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) out.push_back(zip_get_name(za, i, 0));
  zip_close(za);
  return out;
}

inline std::string read_member(const std::string& path, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) throw std::runtime_error("cannot open " + path);
  zip_stat_t st;
  // The lookup also yields the uncompressed size, which sets the buffer's length below; a missing
  // name closes the archive before the throw.
  if (zip_stat(za, name.c_str(), 0, &st) < 0) {
    zip_close(za);
    throw std::runtime_error("no member " + name);
  }
  std::string data(st.size, '\0');
  zip_file_t* f = zip_fopen(za, name.c_str(), 0);
  zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  zip_close(za);
  return data;
}

inline bool well_formed(const std::string& xml) {
  pugi::xml_document d;
  return static_cast<bool>(d.load_buffer(xml.data(), xml.size()));
}

inline size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace odt_test
