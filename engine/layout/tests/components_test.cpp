#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/components.hpp"

namespace orvanta {
namespace {

// The library's own labelling of the whole picture, labels 1 and up.
std::vector<MaskComponent> library_components(const cv::Mat& mask, int connectivity) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, connectivity, CV_32S);
  std::vector<MaskComponent> out;
  for (int i = 1; i < n; ++i)
    out.push_back({stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                   stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT),
                   stats.at<int>(i, cv::CC_STAT_AREA), centroids.at<double>(i, 0), centroids.at<double>(i, 1)});
  return out;
}

// Masks of the kinds the pages give: rules and underlines, letters in
// lines, specks, blobs touching the edges and one another across bands,
// on pictures of odd and even sizes.
cv::Mat random_mask(cv::RNG& rng, int kind) {
  const int w = rng.uniform(1, 400), h = rng.uniform(1, 300);
  cv::Mat m = cv::Mat::zeros(h, w, CV_8U);
  const int n = rng.uniform(0, 40);
  for (int k = 0; k < n; ++k) {
    const cv::Point a(rng.uniform(-5, w + 5), rng.uniform(-5, h + 5));
    switch (kind % 4) {
      case 0: cv::line(m, a, a + cv::Point(rng.uniform(0, 200), rng.uniform(-2, 3)), 255, rng.uniform(1, 4)); break;
      case 1: cv::circle(m, a, rng.uniform(0, 12), 255, cv::FILLED); break;
      case 2: m.at<uchar>(std::clamp(a.y, 0, h - 1), std::clamp(a.x, 0, w - 1)) = uchar(rng.uniform(1, 256)); break;
      default: cv::rectangle(m, cv::Rect(a, cv::Size(rng.uniform(1, 60), rng.uniform(1, 20))), 255, cv::FILLED); break;
    }
  }
  if (kind % 5 == 4) {  // noise over everything
    cv::Mat noise(h, w, CV_8U);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    m |= noise > 230;
  }
  return m;
}

TEST(MaskComponents, AreTheLibrarysLabellingOfTheWholePicture) {
  cv::RNG rng(20260);
  const int threads = cv::getNumThreads();
  for (int t : {1, threads}) {
    cv::setNumThreads(t);
    for (int trial = 0; trial < 1500; ++trial) {
      const cv::Mat m = random_mask(rng, trial);
      for (int connectivity : {8, 4}) {
        const auto want = library_components(m, connectivity);
        const auto got = mask_components(m, connectivity);
        ASSERT_EQ(got.size(), want.size()) << "trial " << trial << ", " << connectivity << "-connected";
        for (size_t i = 0; i < want.size(); ++i) {
          const MaskComponent &g = got[i], &e = want[i];
          ASSERT_TRUE(g.x == e.x && g.y == e.y && g.w == e.w && g.h == e.h && g.area == e.area && g.cx == e.cx &&
                      g.cy == e.cy)
              << "trial " << trial << ", " << connectivity << "-connected, component " << i;
        }
      }
    }
  }
  cv::setNumThreads(threads);
}

TEST(MaskComponents, OfAnEmptyMaskAreNone) {
  EXPECT_TRUE(mask_components(cv::Mat::zeros(50, 70, CV_8U)).empty());
  EXPECT_TRUE(mask_components(cv::Mat()).empty());
  EXPECT_THROW(mask_components(cv::Mat::zeros(5, 5, CV_8UC3)), std::invalid_argument);
}

}  // namespace
}  // namespace orvanta
