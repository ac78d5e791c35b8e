// The Tesseract search of configure_tesseract for a given application folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvanta::textpass {

std::optional<std::string> bundled_tesseract_in(const std::filesystem::path& app_dir);
void configure_tesseract_in(const std::optional<std::string>& path, const std::filesystem::path& app_dir);

}  // namespace orvanta::textpass
