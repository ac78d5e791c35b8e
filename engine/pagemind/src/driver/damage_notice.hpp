// What the driver tells the user about a damaged source file, and the page
// that stands in for a page it could not read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

struct DamageReport {
  bool repaired = false;         // the PDF library rebuilt the file to open it
  std::vector<int> damaged;      // 1-based pages drawn from broken or missing data
  std::vector<int> unreadable;   // 1-based pages that could not be read at all
};

// One sentence beginning "Файл повреждён: ", or nothing for a whole file.
// Pages drawn with problems count only in a repaired file: healthy files may
// give the same reports (an odd font, say) without anything being lost.
std::optional<std::string> damage_notice(const DamageReport& report);

// The sentence for a picture file whose image is cut short or broken.
std::string damaged_picture_notice(const std::filesystem::path& path);

// The record of a page that could not be read: a placeholder page saying so,
// of the page's size when known (points), else of an A4 sheet.
LayoutPage unreadable_page(int page_number, double width_pt = 0, double height_pt = 0);

}  // namespace orvanta::pagemind
