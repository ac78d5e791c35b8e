// Sizes in long regular runs of lines bounded by the line pitch.
#include "positioned/dense_run.hpp"

#include <gtest/gtest.h>

#include "page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// `n` lines of one column, tops `pitch` apart from 1000, boxes `h` high.
LayoutPage column(const std::vector<double>& sizes, int pitch = 50, int h = 95, int left = 100,
                  int right = 1800) {
  std::vector<Element> els;
  for (size_t k = 0; k < sizes.size(); ++k) {
    const int top = 1000 + static_cast<int>(k) * pitch;
    els.push_back(line("строка " + std::to_string(k), left, top, right, top + h, sizes[k]));
  }
  return page_of(els);
}

TEST(RobustStep, LowPointOfTheStepsAboveTwoPixels) {
  EXPECT_EQ(_robust_step({50, 50, 100, 50, 50, 50, 50}), 50);
  EXPECT_EQ(_robust_step({3, 100}), 3);
  EXPECT_EQ(_robust_step({100, 3}), 3);
  EXPECT_EQ(_robust_step({0, 1, 2}), std::nullopt);
  EXPECT_EQ(_robust_step({}), std::nullopt);
  // Index floor(0.3 n): 1 for n = 4..6, 3 for n = 10.
  EXPECT_EQ(_robust_step({10, 20, 30, 40}), 20);
  EXPECT_EQ(_robust_step({1, 2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), 40);
}

TEST(DenseRun, LinesFarAboveThePitchAreCapped) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  // Pitch 50 px = 12 pt; trigger 12 x 1.6 (a hair above 19.2), cap 13.8 -> 14.
  auto page = column({23, 19.2, 18, 12, 12, 12, 12, 40});
  _clamp_dense_run_fonts(page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{14, 19.2, 18, 12, 12, 12, 12, 14}));
}

TEST(DenseRun, SwitchAndMinimumCount) {
  {
    ScopedEnv off("ORVANTA_NODENSEFONT", "1");
    auto page = column({30, 30, 30, 30, 30, 30});
    _clamp_dense_run_fonts(page);
    EXPECT_EQ(sizes_of(page), (std::vector<double>(6, 30)));
  }
  ScopedEnv empty("ORVANTA_NODENSEFONT", "");  // set but empty: the pass runs
  auto six = column({30, 30, 30, 30, 30, 30});
  _clamp_dense_run_fonts(six);
  EXPECT_EQ(sizes_of(six), (std::vector<double>(6, 14)));

  // Five text lines, with a blank one and a table: nothing changes.
  auto five = column({30, 30, 30, 30, 30});
  five.elements.push_back(line("   ", 100, 1300, 1800, 1395, 30));
  five.elements.push_back(table_at(100, 1400, 1800, 1500));
  _clamp_dense_run_fonts(five);
  EXPECT_EQ(sizes_of(five), (std::vector<double>(6, 30)));
}

TEST(DenseRun, OnlyRunsOfSixOrMoreAreCapped) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  // A run of five, then after a 400 px jump (beyond 3.5 x 50) a run of six.
  auto page = column({30, 30, 30, 30, 30});
  for (int k = 0; k < 6; ++k) {
    const int top = 1600 + k * 50;
    page.elements.push_back(line("ниже", 100, top, 1800, top + 95, 30));
  }
  _clamp_dense_run_fonts(page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{30, 30, 30, 30, 30, 14, 14, 14, 14, 14, 14}));
}

TEST(DenseRun, JoinLimits) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  // A distance of exactly 3.5 x the page pitch (175) still joins.
  {
    auto page = column({30, 30, 30, 30, 30, 30, 30});
    for (size_t k = 4; k < 7; ++k) para_at(page, k)->top += 125, para_at(page, k)->bottom += 125;
    _clamp_dense_run_fonts(page);
    EXPECT_EQ(sizes_of(page), (std::vector<double>(7, 14)));
  }
  {
    auto page = column({30, 30, 30, 30, 30, 30, 30});
    for (size_t k = 4; k < 7; ++k) para_at(page, k)->top += 126, para_at(page, k)->bottom += 126;
    _clamp_dense_run_fonts(page);
    EXPECT_EQ(sizes_of(page), (std::vector<double>(7, 30)));
  }
  // Heights 58 then 100: 100 / 58 > 1.72 breaks the run; 100 then 58 joins.
  {
    auto taller_second = column({30, 30, 30, 30, 30, 30}, 50, 58);
    para_at(taller_second, 3)->bottom = para_at(taller_second, 3)->top + 100;
    _clamp_dense_run_fonts(taller_second);
    EXPECT_EQ(sizes_of(taller_second), (std::vector<double>(6, 30)));

    auto shorter_second = column({30, 30, 30, 30, 30, 30}, 50, 100);
    for (size_t k = 3; k < 6; ++k)
      para_at(shorter_second, k)->bottom = para_at(shorter_second, k)->top + 58;
    _clamp_dense_run_fonts(shorter_second);
    EXPECT_EQ(sizes_of(shorter_second), (std::vector<double>(6, 14)));
  }
}

TEST(DenseRun, ColumnsAndTinyStepsGiveNoRuns) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  // Two columns whose lines alternate in top order: no neighbour overlaps.
  std::vector<Element> els;
  for (int k = 0; k < 8; ++k) {
    const int top = 1000 + k * 25;
    els.push_back(k % 2 ? line("правая", 1300, top, 2300, top + 40, 30)
                        : line("левая", 100, top, 1100, top + 40, 30));
  }
  auto columns = page_of(els);
  _clamp_dense_run_fonts(columns);
  EXPECT_EQ(sizes_of(columns), (std::vector<double>(8, 30)));

  // All steps 2 px or less: no page pitch.
  auto crowded = column({30, 30, 30, 30, 30, 30}, 2, 40);
  _clamp_dense_run_fonts(crowded);
  EXPECT_EQ(sizes_of(crowded), (std::vector<double>(6, 30)));
}

TEST(DenseRun, PitchConversionAndRounding) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  // 21 px at 300 dpi: 5.04 -> 5, raised to 6; trigger 9.6, cap 6.9 -> 7.
  auto small = column({9.7, 9.6, 8, 8, 8, 8}, 21, 20);
  _clamp_dense_run_fonts(small);
  EXPECT_EQ(sizes_of(small), (std::vector<double>{7, 9.6, 8, 8, 8, 8}));

  // 125 px = 30 pt: cap 34.5 rounds to the even 34.
  auto large = column({60, 30, 30, 30, 30, 30}, 125, 120);
  _clamp_dense_run_fonts(large);
  EXPECT_EQ(sizes_of(large)[0], 34);

  // A page without dpi counts as 300 dpi.
  auto no_dpi = column({23, 12, 12, 12, 12, 12});
  no_dpi.dpi = 0;
  _clamp_dense_run_fonts(no_dpi);
  EXPECT_EQ(sizes_of(no_dpi)[0], 14);
}

TEST(DenseRun, EqualTopsJoinAndTheirZeroStepIsDropped) {
  ScopedEnv on("ORVANTA_NODENSEFONT", std::nullopt);
  auto page = column({30, 30, 30, 30, 30, 30});
  // A second fragment on the first line's row: distance 0 to its neighbour.
  page.elements.insert(page.elements.begin() + 1, line("фрагмент", 900, 1000, 1700, 1095, 30));
  _clamp_dense_run_fonts(page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>(7, 14)));
}

}  // namespace
}  // namespace orvanta::pagemind
