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
  // The page count a broken page tree stated, and the pages found in it.
  std::optional<long long> tree_claim;
  int pages_found = 0;
  std::vector<int> too_large;    // 1-based pages too large to be drawn and read
};

// One sentence beginning "Файл повреждён: ", or nothing for a whole file.
// Pages drawn with problems count only in a repaired file: healthy files may
// give the same reports (an odd font, say) without anything being lost.
std::optional<std::string> damage_notice(const DamageReport& report);

// The sentence for pages too large to read, or nothing when there are none.
std::optional<std::string> too_large_notice(const DamageReport& report);

// The sentence for a picture file with several frames, of which only the
// first is read.
std::string frames_notice(int frames);

// The sentence for a picture file whose image is cut short or broken.
std::string damaged_picture_notice(const std::filesystem::path& path);

// The record of a page that could not be read: a placeholder page saying so,
// of the page's size when known (points), else of an A4 sheet.
LayoutPage unreadable_page(int page_number, double width_pt = 0, double height_pt = 0);

// The record of a page too large to read: an A4 placeholder page that says
// so and gives the page's size.
LayoutPage too_large_page(int page_number, double width_pt, double height_pt);

}  // namespace orvanta::pagemind
