// Worked numbers of the driver's stages: erase rectangle, blur, justified
// spaces, weight exponent and compositing.
#include <gtest/gtest.h>

#include "engine/engine.hpp"

using namespace orvanta::inkpatch;

TEST(EraseRect, Cases) {
  // No kept words: the fragment grown by the margins.
  auto r = erase_rect({100, 50, 300, 75}, 1000, 1400, 2, 2, 0, false, 100, 0, std::nullopt, false);
  EXPECT_EQ((std::array<int, 4>{r.ex1, r.ey1, r.ex2, r.ey2}), (std::array<int, 4>{98, 48, 302, 77}));
  EXPECT_EQ(r.donor_box, (Box{100, 50, 300, 75}));
  // Two words kept at the start.
  EXPECT_EQ(erase_rect({100, 50, 300, 75}, 1000, 1400, 2, 2, 2, false, 180, 0, std::nullopt, false).ex1, 178);
  // Every word kept, text appended: a gap after the last word.
  EXPECT_EQ(erase_rect({100, 50, 300, 75}, 1000, 1400, 2, 2, 3, true, 300, 0, std::nullopt, false).ex1, 304);
  EXPECT_EQ(erase_rect({100, 50, 300, 60}, 1000, 1400, 2, 1, 3, true, 300, 0, std::nullopt, false).ex1, 302);
  EXPECT_EQ(erase_rect({100, 50, 300, 70}, 1000, 1400, 2, 2, 3, true, 300, 0, std::nullopt, false).ex1, 303);
  // A kept tail at 400 keeps column 399.
  EXPECT_EQ(erase_rect({100, 50, 500, 75}, 1000, 1400, 2, 2, 1, false, 160, 1, 400, false).ex2, 399);
  EXPECT_EQ(erase_rect({0, 50, 300, 75}, 1000, 1400, 2, 2, 0, false, 0, 0, std::nullopt, false).ex1, 0);
  const auto added = erase_rect({100, 50, 300, 75}, 1000, 1400, 2, 2, 0, false, 100, 0, std::nullopt, true);
  EXPECT_EQ(added.ex2, added.ex1);
}

TEST(Stages, BlurJustifyExponentComposite) {
  EXPECT_DOUBLE_EQ(blur_radius(10), 0.22);
  EXPECT_NEAR(blur_radius(30), 0.42, 1e-12);
  EXPECT_DOUBLE_EQ(blur_radius(50), 0.55);

  EXPECT_DOUBLE_EQ(justify_add(400, 300, 5, 50), 20.0);
  EXPECT_DOUBLE_EQ(justify_add(400, 300, 2, 20), 25.0);
  EXPECT_DOUBLE_EQ(justify_add(400, 300, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(justify_add(200, 300, 3, 15), 0.0);
  EXPECT_DOUBLE_EQ(justify_add(300 + 60, 300, 3, 15), 12.5);

  EXPECT_DOUBLE_EQ(match_exponent([](double) { return 0.0; }, 5.0), 0.75 + 1.45 / 8192);
  EXPECT_DOUBLE_EQ(match_exponent([](double) { return 100.0; }, 5.0), 2.2 - 1.45 / 8192);
  // Coverage values of 0.5: mass 0.5^p per pixel; a target of 0.25 per pixel needs p = 2.
  const auto mass = [](double p) { return 100 * std::pow(0.5, p); };
  EXPECT_NEAR(match_exponent(mass, 25.0), 2.0, 1e-3);

  cv::Mat page(1, 3, CV_8UC3, cv::Scalar(240, 240, 240));
  const cv::Mat mask = (cv::Mat_<uchar>(1, 3) << 128, 255, 0);
  composite(page, mask, {0, 0, 0});
  EXPECT_EQ(page.at<cv::Vec3b>(0, 0), cv::Vec3b(120, 120, 120));
  EXPECT_EQ(page.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(page.at<cv::Vec3b>(0, 2), cv::Vec3b(240, 240, 240));
}
