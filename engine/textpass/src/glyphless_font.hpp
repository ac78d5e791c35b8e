// The lookup behind _glyphless_font, without its process-wide cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvanta/textpass/textpass.hpp"

namespace orvanta::textpass {

Bytes decode_base64(std::string_view text);
// A TrueType file of sane size (101 bytes .. 32 MiB) whose table directory
// lies inside it and names head and glyf.
bool plausible_truetype(const Bytes& bytes);
// TESSDATA_PREFIX/pdf.ttf, then tessdata/pdf.ttf beside the Tesseract
// program, the first that is a plausible TrueType file; only absolute folders
// are searched. Nothing when none qualifies or a file cannot be read.
std::optional<Bytes> find_glyphless_font(const std::optional<std::string>& tessdata_prefix,
                                         const std::string& tesseract_path);

}  // namespace orvanta::textpass
