#include <gtest/gtest.h>

#include "orvanta/job/image_threads.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

using namespace orvanta::job;

namespace {

// A page-like picture: dark strokes and blocks of several sizes on paper,
// with some noise, so that labelling and thresholds have real work.
cv::Mat page_like(cv::Size size, uint64 seed) {
  cv::RNG rng(seed);
  cv::Mat m(size, CV_8UC3, cv::Scalar(235, 238, 240));
  const int n = size.area() / 900 + 3;
  for (int k = 0; k < n; ++k) {
    const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
    const cv::Scalar ink(rng.uniform(0, 90), rng.uniform(0, 90), rng.uniform(0, 90));
    if (k % 3 == 0) cv::rectangle(m, cv::Rect(a, cv::Size(rng.uniform(2, 30), rng.uniform(2, 24))), ink, cv::FILLED);
    else cv::line(m, a, a + cv::Point(rng.uniform(-40, 40), rng.uniform(-20, 20)), ink, rng.uniform(1, 4));
  }
  cv::Mat noise(size, CV_8UC3);
  rng.fill(noise, cv::RNG::NORMAL, 0, 12);
  m += noise;
  return m;
}

using Op = std::function<std::vector<cv::Mat>(const cv::Mat&)>;

// The library calls a page's image work makes, on crops and on whole pages.
std::vector<std::pair<std::string, Op>> ops() {
  return {
      {"gray", [](const cv::Mat& m) { cv::Mat g; cv::cvtColor(m, g, cv::COLOR_BGR2GRAY); return std::vector{g}; }},
      {"otsu",
       [](const cv::Mat& m) {
         cv::Mat g, b;
         cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
         cv::threshold(g, b, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
         return std::vector{b};
       }},
      {"components",
       [](const cv::Mat& m) {
         cv::Mat g, b, labels, stats, centroids;
         cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
         cv::threshold(g, b, 128, 255, cv::THRESH_BINARY_INV);
         cv::connectedComponentsWithStats(b, labels, stats, centroids, 8, CV_32S);
         return std::vector{labels, stats, centroids};
       }},
      {"resize",
       [](const cv::Mat& m) {
         cv::Mat a, l;
         cv::resize(m, a, cv::Size(), 0.37, 0.37, cv::INTER_AREA);
         cv::resize(m, l, cv::Size(), 1.7, 1.3, cv::INTER_LINEAR);
         return std::vector{a, l};
       }},
      {"rotate",
       [](const cv::Mat& m) {
         cv::Mat r;
         const cv::Mat t = cv::getRotationMatrix2D(cv::Point2f(m.cols / 2.f, m.rows / 2.f), 1.3, 1.0);
         cv::warpAffine(m, r, t, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
         return std::vector{r};
       }},
      {"blur and close",
       [](const cv::Mat& m) {
         cv::Mat b, c;
         cv::GaussianBlur(m, b, cv::Size(5, 5), 0);
         cv::morphologyEx(b, c, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 3)));
         return std::vector{b, c};
       }},
  };
}

}  // namespace

// A region is cut into the same stripes whether the calling thread or the
// pool runs them: every result equals the one of OpenCV's own pool with the
// same thread count, on crops the caller finishes alone and on whole pages it
// shares.
TEST(ImageThreads, ResultsEqualTheLibrarysOwnPool) {
  const int threads = 8;
  const std::vector<cv::Size> sizes = {{37, 21}, {300, 120}, {2480, 3508}};
  std::vector<cv::Mat> pictures;
  for (size_t i = 0; i < sizes.size(); ++i) pictures.push_back(page_like(sizes[i], 59 + i));

  cv::setNumThreads(threads);
  std::vector<std::vector<cv::Mat>> want;
  for (const auto& [name, op] : ops())
    for (const cv::Mat& p : pictures) want.push_back(op(p));

  install_image_threads(threads);
  ASSERT_EQ(cv::getNumThreads(), threads);
  size_t k = 0;
  for (const auto& [name, op] : ops())
    for (const cv::Mat& p : pictures) {
      const std::vector<cv::Mat> got = op(p);
      const std::vector<cv::Mat>& w = want[k++];
      ASSERT_EQ(got.size(), w.size()) << name;
      for (size_t i = 0; i < w.size(); ++i) {
        SCOPED_TRACE(name + " on " + std::to_string(p.cols) + "x" + std::to_string(p.rows) + ", result " +
                     std::to_string(i));
        ASSERT_EQ(got[i].size(), w[i].size());
        ASSERT_EQ(got[i].type(), w[i].type());
        EXPECT_EQ(cv::norm(got[i], w[i], cv::NORM_INF), 0.0);
      }
    }
}

// A region the calling thread cannot finish soon is shared: its first stripe
// stalls, and every later stripe waits until a second thread has run one (a
// generous time-out ends the wait should no thread ever come).
TEST(ImageThreads, ALongRegionIsSharedWithThePool) {
  install_image_threads(4);
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::thread::id> seen;
  std::vector<int> runs(64, 0);
  bool timed_out = false;
  cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range& r) {
    for (int i = r.start; i < r.end; ++i) {
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::unique_lock lock(mu);
      ++runs[static_cast<size_t>(i)];
      seen.insert(std::this_thread::get_id());
      cv.notify_all();
      if (i > 0 && !timed_out && !cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.size() > 1; })) timed_out = true;
    }
  });
  EXPECT_FALSE(timed_out);
  EXPECT_GT(seen.size(), 1u);
  for (int n : runs) EXPECT_EQ(n, 1);
}
