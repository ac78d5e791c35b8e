#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/preprocess/preprocess.hpp"
#include "page.hpp"

namespace pp = orvanta::preprocess;
using pp::testing::text_page;
using pp::testing::turned;

namespace {

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// Centre of the dark pixels of a grey or RGB image.
cv::Point2d ink_centre(const cv::Mat& image) {
  cv::Mat gray = pp::_to_gray(image);
  cv::Mat ink = gray < 128;
  const cv::Moments m = cv::moments(ink, true);
  return {m.m10 / m.m00, m.m01 / m.m00};
}

cv::Mat marker_page() {
  cv::Mat page(301, 401, CV_8UC3, cv::Scalar(240, 235, 230));
  cv::rectangle(page, cv::Rect(300, 40, 30, 20), cv::Scalar(10, 10, 10), cv::FILLED);
  return page;
}

}  // namespace

TEST(Preprocess, DisabledReturnsTheInputItself) {
  const cv::Mat rgb = text_page(400, 300, 5);
  const cv::Mat out = pp::preprocess(rgb, false);
  EXPECT_EQ(out.data, rgb.data);
  EXPECT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(pp::preprocess(cv::Mat(), false).data, nullptr);
}

TEST(Preprocess, GreyOutputOfTheInputSize) {
  for (const cv::Mat& in : {text_page(401, 301, 5), pp::_to_gray(text_page(401, 301, 5))}) {
    const cv::Mat out = pp::preprocess(in, true, 5.0);
    EXPECT_EQ(out.type(), CV_8UC1);
    EXPECT_EQ(out.size(), in.size());
  }
  cv::Mat rgba;
  cv::cvtColor(text_page(200, 100, 2), rgba, cv::COLOR_RGB2RGBA);
  EXPECT_EQ(pp::preprocess(rgba, true, 0.0).size(), cv::Size(200, 100));
}

TEST(Preprocess, AngleAppliedOnlyInsideTheWindow) {
  const cv::Mat page = marker_page();
  const cv::Mat unturned = pp::preprocess(page, true, 0.0);
  struct Case {
    double angle;
    bool applied;
  };
  for (const Case c : {Case{0.3, false}, Case{-0.3, false}, Case{0.31, true}, Case{-0.31, true},
                       Case{7.0, true}, Case{-7.0, true}, Case{7.05, false}, Case{12.0, false}}) {
    SCOPED_TRACE(c.angle);
    const cv::Mat out = pp::preprocess(page, true, c.angle);
    EXPECT_EQ(!same(out, unturned), c.applied);
  }
}

TEST(Preprocess, MedianFilterAndContrastRunWithoutRotation) {
  cv::Mat gray(64, 64, CV_8UC1, cv::Scalar(200));
  gray.at<uchar>(30, 30) = 0;  // a lone speck: the median removes it
  const cv::Mat out = pp::preprocess(gray, true, 12.0);
  EXPECT_GT(out.at<uchar>(30, 30), 100);
}

// A one-bit page drawn with hairlines (1 px strokes, as the thin strokes and
// serifs of small type in a clean 300-dpi scan), optionally with single-pixel
// specks between them, or on grey paper instead of pure white; and the page
// kept unsmoothed beside it.
TEST(Preprocess, TheMedianRunsOnlyWhereThereAreSpecksOrGrey) {
  struct Case {
    const char* name;
    bool specks;
    uchar paper;
    bool hairlines_kept;
  };
  for (const Case c : {Case{"clean one-bit page", false, 255, true},
                       Case{"one-bit page with specks", true, 255, false},
                       Case{"grey page", false, 230, false}}) {
    SCOPED_TRACE(c.name);
    cv::Mat page(500, 500, CV_8UC1, cv::Scalar(c.paper));
    cv::Mat strokes = cv::Mat::zeros(page.size(), CV_8UC1);
    for (int i = 0; i < 8; ++i) {
      cv::line(strokes, {20, 30 + 60 * i}, {480, 30 + 60 * i}, cv::Scalar(255), 1, cv::LINE_8);
      cv::line(strokes, {40 + 60 * i, 40}, {40 + 60 * i, 460}, cv::Scalar(255), 1, cv::LINE_8);
    }
    page.setTo(0, strokes);
    std::vector<cv::Point> specks;
    if (c.specks)
      for (int y = 45; y < 480; y += 20)
        for (int x = 55; x < 480; x += 20) specks.emplace_back(x, y);  // 484 specks, off the strokes
    for (const auto& p : specks) page.at<uchar>(p) = 0;

    const cv::Mat out = pp::preprocess(page, true, 0.0);
    const double kept = cv::countNonZero((out < 128) & strokes) / static_cast<double>(cv::countNonZero(strokes));
    if (c.hairlines_kept) EXPECT_GT(kept, 0.99);
    else EXPECT_LT(kept, 0.05);
    for (const auto& p : specks) ASSERT_GT(out.at<uchar>(p), 128) << p;
    // The page the median smoothed is kept as it was, hairlines and all, for
    // its unsure words to be read on; no other page has one.
    const cv::Mat unsmoothed = pp::unsmoothed_bilevel(page, true, 0.0);
    if (c.specks) EXPECT_TRUE(same(unsmoothed, page));
    else EXPECT_TRUE(unsmoothed.empty());
  }
}

// Words printed in pure yellow or cyan are nearly paper by luminance (226 and
// 179 of 255), and OCR loses them. They must come out dark; a highlighter band
// under black text and blue ink on warm paper must not change at all.
TEST(Preprocess, PaleColouredInkIsDarkenedButColouredAreasAreNot) {
  const cv::Scalar white(255, 255, 255), black(20, 20, 20);
  const auto words = [](cv::Mat& page, cv::Mat* mask, int y, const cv::Scalar& ink) {
    const std::string text = "Pure colour words 12345";
    cv::putText(page, text, {60, y}, cv::FONT_HERSHEY_SIMPLEX, 1.6, ink, 4, cv::LINE_AA);
    if (mask) cv::putText(*mask, text, {60, y}, cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(255), 4, cv::LINE_8);
  };

  cv::Mat page(400, 1000, CV_8UC3, white);
  cv::Mat ink = cv::Mat::zeros(page.size(), CV_8UC1);
  words(page, &ink, 120, cv::Scalar(255, 255, 0));  // yellow (RGB)
  words(page, &ink, 260, cv::Scalar(0, 255, 255));  // cyan
  cv::erode(ink, ink, cv::Mat());                   // stroke cores, off the anti-aliased rims
  const cv::Mat out = pp::preprocess(page, true, 0.0);
  const double dark = cv::countNonZero((out < 128) & ink) / static_cast<double>(cv::countNonZero(ink));
  EXPECT_GT(dark, 0.9);
  EXPECT_EQ(cv::countNonZero(out(cv::Rect(0, 300, 1000, 100)) < 200), 0);  // the paper stays paper

  struct Case {
    const char* name;
    cv::Scalar paper, band, ink;
  };
  for (const Case& c : {Case{"black text on a highlighter band", white, cv::Scalar(255, 240, 60), black},
                       Case{"blue ink on warm paper", cv::Scalar(245, 232, 200), cv::Scalar(240, 225, 190),
                            cv::Scalar(25, 50, 150)}}) {
    SCOPED_TRACE(c.name);
    cv::Mat p(400, 1000, CV_8UC3, c.paper);
    cv::rectangle(p, cv::Rect(40, 70, 920, 70), c.band, cv::FILLED);
    words(p, nullptr, 120, c.ink);
    words(p, nullptr, 260, c.ink);
    EXPECT_TRUE(same(pp::preprocess(p, true, 0.0), pp::preprocess(pp::_to_gray(p), true, 0.0)));
  }
}

TEST(Preprocess, EstimatesTheAngleWhenNoneIsGiven) {
  const cv::Mat page = turned(text_page(1240, 1754), 3.0);
  const double a = pp::deskew_angle(page);
  ASSERT_NE(a, 0.0);
  EXPECT_TRUE(same(pp::preprocess(page), pp::preprocess(page, true, a)));
}

TEST(Preprocess, RejectsAnEmptyImage) {
  EXPECT_THROW(pp::preprocess(cv::Mat()), std::invalid_argument);
  EXPECT_THROW(pp::rotate_color(cv::Mat(), 1.0), std::invalid_argument);
  EXPECT_EQ(pp::deskew_angle(cv::Mat()), 0.0);
}

TEST(RotateColor, ZeroAngleIsAnRgbCopy) {
  const cv::Mat rgb = marker_page();
  const cv::Mat out = pp::rotate_color(rgb, 0.0);
  EXPECT_NE(out.data, rgb.data);
  EXPECT_TRUE(same(out, rgb));
  const cv::Mat grey = pp::_to_gray(rgb);
  EXPECT_EQ(pp::rotate_color(grey, 0.0).type(), CV_8UC3);
  cv::Mat rgba;
  cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  EXPECT_TRUE(same(pp::rotate_color(rgba, 0.0), rgb));
  // A tiny angle is still applied (and resampled).
  EXPECT_FALSE(same(pp::rotate_color(rgb, 0.05), rgb));
}

// Grey pages, held in one channel or in three equal ones, and colour pages
// come out as the whole picture turned channel by channel.
TEST(RotateColor, IsTheWholePictureTurned) {
  const cv::Mat grey3 = text_page(620, 440, 6), colour = grey3.clone();
  cv::rectangle(colour, cv::Rect(300, 40, 30, 20), cv::Scalar(200, 30, 10), cv::FILLED);
  cv::Mat rgba;
  cv::cvtColor(grey3, rgba, cv::COLOR_RGB2RGBA);
  for (const cv::Mat& page : {colour, grey3, pp::_to_gray(grey3), rgba})
    for (double a : {0.05, -1.7, 7.0}) {
      cv::Mat rgb, want;
      if (page.channels() == 1) cv::cvtColor(page, rgb, cv::COLOR_GRAY2RGB);
      else if (page.channels() == 4) cv::cvtColor(page, rgb, cv::COLOR_RGBA2RGB);
      else rgb = page;
      const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(rgb.cols / 2.0f, rgb.rows / 2.0f), a, 1.0);
      cv::warpAffine(rgb, want, m, rgb.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
      const cv::Mat before = page.clone();
      const cv::Mat out = pp::rotate_color(page, a);
      EXPECT_TRUE(same(out, want)) << page.channels() << " channels, " << a << " degrees";
      // A picture of its own: the page given stays as it was.
      EXPECT_NE(out.data, page.data);
      EXPECT_TRUE(same(page, before));
    }
}

TEST(RotateColor, CornersRepeatTheEdgesInsteadOfWedges) {
  const cv::Mat page = marker_page();
  const cv::Mat out = pp::rotate_color(page, 5.0);
  ASSERT_EQ(out.size(), page.size());
  for (const cv::Point p : {cv::Point(0, 0), cv::Point(400, 0), cv::Point(0, 300), cv::Point(400, 300)}) {
    EXPECT_EQ(out.at<cv::Vec3b>(p), cv::Vec3b(240, 235, 230)) << p;
  }
}

TEST(RotateColor, GreyAndColourPagesKeepTheSameGeometry) {
  const cv::Mat page = marker_page();
  for (double a : {0.5, -3.0, 7.0}) {
    SCOPED_TRACE(a);
    const cv::Point2d g = ink_centre(pp::preprocess(page, true, a));
    const cv::Point2d c = ink_centre(pp::rotate_color(page, a));
    EXPECT_NEAR(g.x, c.x, 0.5);
    EXPECT_NEAR(g.y, c.y, 0.5);
    // And both moved where the rotation about the centre takes the marker.
    const cv::Point2d o = ink_centre(page);
    const double r = a * CV_PI / 180.0, dx = o.x - 200.5, dy = o.y - 150.5;
    EXPECT_NEAR(c.x, 200.5 + std::cos(r) * dx + std::sin(r) * dy, 1.0);
    EXPECT_NEAR(c.y, 150.5 - std::sin(r) * dx + std::cos(r) * dy, 1.0);
  }
}

TEST(ToGray, LumaOfColourAndCopyOfGrey) {
  cv::Mat rgb(1, 3, CV_8UC3);
  rgb.at<cv::Vec3b>(0, 0) = {255, 0, 0};
  rgb.at<cv::Vec3b>(0, 1) = {0, 255, 0};
  rgb.at<cv::Vec3b>(0, 2) = {0, 0, 255};
  const cv::Mat g = pp::_to_gray(rgb);
  EXPECT_NEAR(g.at<uchar>(0, 0), 76, 1);
  EXPECT_NEAR(g.at<uchar>(0, 1), 150, 1);
  EXPECT_NEAR(g.at<uchar>(0, 2), 29, 1);
  const cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(7));
  const cv::Mat copy = pp::_to_gray(grey);
  EXPECT_NE(copy.data, grey.data);
  EXPECT_TRUE(same(copy, grey));
}

// A sheet photographed under a lamp: its light falls from full near one edge
// to about half across the sheet and further into dark corners (a vignette),
// with sensor noise. Tesseract separates ink from paper with one threshold for
// the whole page, so the OCR image must let one threshold do it: dark paper
// read as ink turns the page into blots. A sheet under even light (a desk
// scan) keeps its usual OCR image.
TEST(Preprocess, UnevenLightIsLevelledSoOneThresholdTellsInkFromPaper) {
  const cv::Mat clean = text_page(1240, 1754, 14);
  const cv::Mat clean_grey = pp::_to_gray(clean);
  const cv::Mat ink = clean_grey < 100;
  cv::Mat near_ink;
  cv::dilate(ink, near_ink, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
  const cv::Mat paper = ~near_ink;

  cv::Mat light(clean.size(), CV_32FC1);
  const double cx = clean.cols / 2.0, cy = clean.rows / 2.0;
  for (int y = 0; y < light.rows; ++y)
    for (int x = 0; x < light.cols; ++x) {
      const double across = 1.0 - 0.45 * x / clean.cols;
      const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
      light.at<float>(y, x) = static_cast<float>(0.82 * across * (1.0 - 0.5 * r2));
    }
  cv::Mat f, lit, noise(clean.size(), CV_32FC1);
  clean_grey.convertTo(f, CV_32F);
  cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, 4);
  f = f.mul(light) + noise;
  f.convertTo(lit, CV_8U);

  struct Case {
    const char* what;
    cv::Mat page;
  } cases[] = {{"even light", clean_grey}, {"lamp and vignette", lit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat out = pp::preprocess(c.page, true, 0.0);
    cv::Mat dark;
    cv::threshold(out, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    EXPECT_LT(cv::countNonZero(dark & paper), 0.002 * cv::countNonZero(paper)) << "paper read as ink";
    EXPECT_GT(cv::countNonZero(dark & ink), 0.9 * cv::countNonZero(ink)) << "ink lost";
  }
  // Evenly lit paper is left to the usual median and local equalisation.
  cv::Mat median, expected;
  cv::medianBlur(clean_grey, median, 3);
  cv::createCLAHE(2.0, cv::Size(8, 8))->apply(median, expected);
  EXPECT_TRUE(same(pp::preprocess(clean_grey, true, 0.0), expected));
}

// The colour page rotate_color turned is handed over so that a grey page is
// not turned twice: whatever the page, the OCR image is preprocess's own.
TEST(Preprocess, TheTurnedColourPageGivesTheSameOcrImage) {
  const cv::Mat grey = pp::_to_gray(text_page(401, 301, 5));
  cv::Mat neutral, neutral_rgba, uneven;
  cv::cvtColor(grey, neutral, cv::COLOR_GRAY2RGB);
  cv::cvtColor(neutral, neutral_rgba, cv::COLOR_RGB2RGBA);
  grey.convertTo(uneven, CV_8U, 1.0, 0.0);
  for (int x = 0; x < uneven.cols; ++x) uneven.col(x) *= 1.0 - 0.5 * x / uneven.cols;  // a lamp at the left
  cv::Mat blue = text_page(401, 301, 5);
  blue.setTo(cv::Scalar(30, 60, 200), pp::_to_gray(blue) < 128);
  struct Case {
    const char* what;
    cv::Mat page;
  } cases[] = {{"grey", grey},          {"grey held in colour", neutral}, {"grey with alpha", neutral_rgba},
               {"tinted paper", marker_page()}, {"blue ink", blue}, {"unevenly lit", uneven}};
  for (const Case& c : cases)
    for (const double angle : {2.5, -4.0}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(angle));
      const cv::Mat want = pp::preprocess(c.page, true, angle);
      EXPECT_TRUE(same(pp::preprocess_turned(c.page, true, angle, pp::rotate_color(c.page, angle)), want));
      // A page of another size is no turned page of this one.
      EXPECT_TRUE(same(pp::preprocess_turned(c.page, true, angle, cv::Mat(10, 10, CV_8UC3, cv::Scalar(0))), want));
    }
}
