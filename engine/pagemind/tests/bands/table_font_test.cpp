// The table size rule of positioned pages.
#include <gtest/gtest.h>

#include <cmath>

#include "bands/bands.hpp"

namespace orvanta::pagemind {
namespace {

TEST(TableFontPt, BodySizeBetween12And14ElseTwelve) {
  const std::pair<std::optional<double>, double> cases[] = {
      {std::nullopt, 12.0}, {11.9, 12.0}, {12.0, 12.0}, {13.5, 13.5}, {14.0, 14.0}, {14.01, 12.0}, {NAN, 12.0}};
  for (const auto& [in, want] : cases) EXPECT_DOUBLE_EQ(_table_font_pt(in), want);
}

}  // namespace
}  // namespace orvanta::pagemind
