// The stored form of a list of pages: page checkpoints and the result file of a
// recognition job. A versioned, data-only CBOR document; pictures are PNG.
// Readers ignore fields they do not know and read missing optional fields as
// absent, so files stay readable across engine builds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta {

inline constexpr int PAGE_FILE_VERSION = 1;

// A page file that cannot be read; the message names the file.
class PageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> encode_pages(const std::vector<LayoutPage>& pages);
// `source` names the data in error messages (usually the file path).
std::vector<LayoutPage> decode_pages(const std::vector<std::uint8_t>& bytes,
                                     const std::string& source = "");

// Writes under "<path>.tmp" and renames over `path`.
void save_pages(const std::filesystem::path& path, const std::vector<LayoutPage>& pages);
std::vector<LayoutPage> load_pages(const std::filesystem::path& path);

}  // namespace orvanta
