// Shared helpers of the Tesseract-pass tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "orvanta/testing/edit_distance.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind::testing {

using orvanta::testing::edit_distance;

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(ORVANTA_TESS_FIXTURES) / name;
}

inline std::string read_fixture(const std::string& name) {
  std::ifstream f(fixture_path(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  if (!f && !f.eof()) throw std::runtime_error("cannot read fixture " + name);
  return ss.str();
}

// A word row of the table, as Tesseract writes them at level 5.
inline TsvRow word_row(int block, int par, int line, int left, int top, int width, int height,
                       std::optional<double> conf, std::string text) {
  TsvRow r;
  r.level = 5;
  r.page_num = 1;
  r.block_num = block;
  r.par_num = par;
  r.line_num = line;
  r.left = left;
  r.top = top;
  r.width = width;
  r.height = height;
  r.conf = conf;
  r.text = std::move(text);
  return r;
}

// Puts the process-wide Tesseract program back when the test ends.
class TesseractCmdGuard {
 public:
  explicit TesseractCmdGuard(const std::string& cmd) : saved_(docbase::tesseract_cmd()) {
    docbase::set_tesseract_cmd(cmd);
  }
  ~TesseractCmdGuard() { docbase::set_tesseract_cmd(saved_); }
  TesseractCmdGuard(const TesseractCmdGuard&) = delete;
  TesseractCmdGuard& operator=(const TesseractCmdGuard&) = delete;

 private:
  std::string saved_;
};

// Writes an executable shell script standing in for the Tesseract program.
inline std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& body) {
  const auto p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  chmod(p.c_str(), 0700);
  return p;
}

// Edit distance in code points divided by the length of the reference.
inline double char_error_rate(const std::string& reference, const std::string& hypothesis) {
  const auto a = text::to_u32(reference), b = text::to_u32(hypothesis);
  return a.empty() ? double(b.size()) : double(edit_distance(a, b)) / double(a.size());
}

}  // namespace orvanta::pagemind::testing
