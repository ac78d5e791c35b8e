// Thumbnails: one pass over the document at a small height, pages in the
// order asked, pages outside the document passed over, a stop between pages.
#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace fixtures;

namespace {

std::vector<std::pair<int, cv::Size>> thumbs_of(const fs::path& src, const std::vector<int>& pages, int height,
                                                std::atomic<bool>* stop_after_first = nullptr) {
  std::atomic<bool> never{false};
  std::vector<std::pair<int, cv::Size>> got;
  render_thumbnails(src, pages, height, stop_after_first ? *stop_after_first : never,
                    [&](int p, const cv::Mat& img) {
                      EXPECT_EQ(img.type(), CV_8UC3);
                      got.emplace_back(p, img.size());
                      if (stop_after_first) *stop_after_first = true;
                    });
  return got;
}

}  // namespace

TEST(Thumbnails, PdfPagesAtTheirHeight) {
  TempDir tmp;
  const fs::path pdf = tmp.path / "doc.pdf";
  // A4, a page 100 pt high, one 20 000 pt high, landscape A4.
  write_text(pdf, make_text_pdf({{"a"}, {"b"}, {"c"}, {"d"}}, {{595, 842}, {300, 100}, {100, 20000}, {842, 595}}));
  const auto got = thumbs_of(pdf, {2, 1, 3, 0, 7, -1}, 252);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].first, 2);
  EXPECT_NEAR(got[0].second.height, 400, 1);  // held at a scale of 0.02
  EXPECT_EQ(got[1].first, 1);
  EXPECT_EQ(got[1].second, cv::Size(300, 100));  // never enlarged
  EXPECT_EQ(got[2].first, 3);
  EXPECT_NEAR(got[2].second.height, 252, 1);
  EXPECT_NEAR(got[2].second.width, 357, 1);
  EXPECT_EQ(got[3].first, 0);
  EXPECT_NEAR(got[3].second.width, 178, 1);
  EXPECT_NEAR(got[3].second.height, 252, 1);

  std::atomic<bool> stop{true};
  EXPECT_TRUE(thumbs_of(pdf, {0, 1}, 252, &stop).empty());  // stopped before the first page
  std::atomic<bool> after{false};
  EXPECT_EQ(thumbs_of(pdf, {0, 1, 3}, 252, &after).size(), 1u);  // the page under way still comes
  EXPECT_TRUE(thumbs_of(pdf, {}, 252).empty());
}

TEST(Thumbnails, PictureFilesAndFailures) {
  TempDir tmp;
  const fs::path png = tmp.path / "scan.png";
  save_rgb(png, cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(250, 250, 250)));
  const auto got = thumbs_of(png, {0}, 252);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, cv::Size(178, 252));
  const fs::path small = tmp.path / "small.png";
  save_rgb(small, cv::Mat(100, 200, CV_8UC3, cv::Scalar(0, 0, 0)));
  EXPECT_EQ(thumbs_of(small, {0}, 252).at(0).second, cv::Size(200, 100));

  write_text(tmp.path / "broken.pdf", "%PDF-1.4 nothing here");
  EXPECT_ANY_THROW(thumbs_of(tmp.path / "broken.pdf", {0}, 252));
  EXPECT_ANY_THROW(thumbs_of(tmp.path / "missing.pdf", {0}, 252));
  EXPECT_ANY_THROW(thumbs_of(png, {0}, 0));
}
