// The blank-page test that spares a blank sheet every Tesseract pass: paper
// of any tone with scanner noise and dust is blank; a page number, pale
// coloured ink, faint pencil or a dark picture is not.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "driver/blank_page.hpp"

namespace orvanta::pagemind {
namespace {

cv::Mat paper(cv::Scalar tone, double noise = 0) {
  cv::Mat m(1754, 1240, CV_8UC3, tone);  // A4 at 150 dpi
  if (noise > 0) {
    cv::Mat n(m.size(), CV_16SC3);
    cv::randn(n, cv::Scalar::all(0), cv::Scalar::all(noise));
    cv::Mat wide;
    m.convertTo(wide, CV_16SC3);
    wide += n;
    wide.convertTo(m, CV_8UC3);
  }
  return m;
}

cv::Mat with_text(cv::Mat m, const char* text, cv::Scalar ink, double scale = 0.6) {
  cv::putText(m, text, {600, 1680}, cv::FONT_HERSHEY_SIMPLEX, scale, ink, 1, cv::LINE_AA);
  return m;
}

TEST(BlankPage, PaperIsBlankAnyMarkIsNot) {
  cv::Mat dusty = paper({250, 250, 250}, 3);
  for (int i = 0; i < 2; ++i) cv::rectangle(dusty, cv::Rect(100 + 300 * i, 400, 2, 2), cv::Scalar::all(0), cv::FILLED);
  cv::Mat grey_page(1754, 1240, CV_8UC1, cv::Scalar(245));
  cv::Mat ruled = grey_page.clone();
  cv::line(ruled, {100, 900}, {1100, 900}, cv::Scalar(120), 1);
  cv::Mat photo = paper({70, 80, 90}, 25);
  const struct {
    const char* name;
    cv::Mat page;
    bool blank;
  } cases[] = {
      {"white", paper({255, 255, 255}), true},
      {"scanned white with noise", paper({248, 247, 245}, 5), true},
      {"cream paper", paper({210, 235, 245}, 3), true},
      {"grey recycled paper", paper({205, 205, 205}, 4), true},
      {"two specks of dust", dusty, true},
      {"grey picture of paper", grey_page, true},
      {"a page number", with_text(paper({255, 255, 255}), "7", {0, 0, 0}, 0.5), false},
      {"pale blue ink", with_text(paper({255, 255, 255}), "note", {150, 170, 235}), false},
      {"faint pencil", with_text(paper({250, 250, 250}), "draft", {200, 200, 200}), false},
      {"one ruled line", ruled, false},
      {"a dark photo", photo, false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_blank_page(c.page), c.blank) << c.name;
}

}  // namespace
}  // namespace orvanta::pagemind
