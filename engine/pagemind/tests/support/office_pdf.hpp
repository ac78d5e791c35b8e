// Test fixtures: documents written by the tests turned into PDFs by
// LibreOffice, with a private profile so parallel tests never share one.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/docbase/process.hpp"

namespace orvanta::pagemind::testing {

// Converts `files` (names inside `dir`) to PDFs beside them. Returns why the
// conversion could not start (no LibreOffice), or nothing. The profile's URL
// must be absolute: LibreOffice ignores a relative one and converts nothing.
inline std::optional<std::string> office_to_pdf_in(const std::filesystem::path& dir, const std::vector<std::string>& extra,
                                                   const std::vector<std::string>& files) {
  const std::string profile = std::filesystem::absolute(dir / "profile").string();
  std::vector<std::string> argv = {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"--convert-to", "pdf:writer_pdf_Export", "--outdir", dir.string()});
  for (const auto& f : files) argv.push_back((dir / f).string());
  docbase::RunOptions opt;
  opt.timeout = std::chrono::minutes(3);
  try {
    docbase::run_process(argv, opt);
  } catch (const docbase::ProcessStartError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace orvanta::pagemind::testing
