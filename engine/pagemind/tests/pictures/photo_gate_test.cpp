// The look that spares pages of text, tables and forms the graphics probe:
// what it lets through (photos, halftones, cross-hatching, filled and
// coloured logos, dark pages) and what it keeps from the probe (type of any
// size, ruled tables, form blanks, a photographed sheet's dark desk and
// shadow), on A4 pages at 300 dpi.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "pictures/pictures.hpp"

namespace orvanta::pagemind {
namespace {

cv::Mat sheet() { return cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(250, 250, 248)); }

// Lines of running text in the body size, between `top` and `bottom`.
cv::Mat text(cv::Mat m, int top = 300, int bottom = 3200, double scale = 1.3, int pitch = 60) {
  for (int y = top; y < bottom; y += pitch)
    cv::putText(m, "the quick brown fox jumps over the lazy dog again and again", {200, y},
                cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(30, 30, 30), 3, cv::LINE_AA);
  return m;
}

cv::Mat text_page() {
  cv::Mat m = sheet();
  return text(m);
}

cv::Mat heading_page() {
  cv::Mat m = sheet();
  cv::putText(m, "CONTRACT No 17", {400, 300}, cv::FONT_HERSHEY_DUPLEX, 6.0, cv::Scalar(0, 0, 0), 18, cv::LINE_AA);
  cv::putText(m, "SERVICES ACT", {400, 520}, cv::FONT_HERSHEY_DUPLEX, 6.0, cv::Scalar(0, 0, 0), 18, cv::LINE_AA);
  return text(m, 800);
}

cv::Mat table_page() {
  cv::Mat m = sheet();
  for (int y = 400; y <= 2400; y += 100) cv::line(m, {200, y}, {2280, y}, cv::Scalar(0, 0, 0), 4);
  for (int x = 200; x <= 2280; x += 260) cv::line(m, {x, 400}, {x, 2400}, cv::Scalar(0, 0, 0), 4);
  for (int y = 470; y < 2400; y += 100)
    for (int x = 220; x < 2200; x += 260)
      cv::putText(m, "12 345,00", {x, y}, cv::FONT_HERSHEY_SIMPLEX, 1.1, cv::Scalar(20, 20, 20), 3, cv::LINE_AA);
  return m;
}

cv::Mat form_page() {
  cv::Mat m = sheet();
  for (int y = 400; y < 3000; y += 120) {
    cv::putText(m, "Name of the holder", {200, y}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(20, 20, 20), 3);
    cv::line(m, {900, y + 8}, {2200, y + 8}, cv::Scalar(0, 0, 0), 3);
  }
  return m;
}

// A sheet photographed on a dark desk, with a shadow falling across it.
cv::Mat photographed_sheet() {
  cv::Mat m(3508, 2480, CV_8UC3, cv::Scalar(70, 62, 55));
  cv::Mat paper = m(cv::Rect(180, 160, 2120, 3180));
  paper.setTo(cv::Scalar(232, 230, 226));
  for (int y = 0; y < paper.rows; ++y) {
    const double shade = 1.0 - 0.25 * std::max(0.0, double(y - 2000) / 1180.0);
    paper.row(y) *= shade;
  }
  return text(m, 400, 3200);
}

// A photograph: shapes of every shade with sharp and soft edges, and grain.
cv::Mat photo(cv::Size size, int seed) {
  cv::Mat p(size, CV_8UC3, cv::Scalar(120, 130, 140));
  cv::RNG rng(seed);
  for (int i = 0; i < 60; ++i)
    cv::ellipse(p, {rng.uniform(0, size.width), rng.uniform(0, size.height)},
                {rng.uniform(20, size.width / 4), rng.uniform(20, size.height / 4)}, rng.uniform(0, 180), 0, 360,
                cv::Scalar::all(rng.uniform(30, 230)), cv::FILLED, cv::LINE_AA);
  cv::GaussianBlur(p, p, {0, 0}, 2);
  cv::Mat grain(size, CV_8UC3);
  rng.fill(grain, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(12));
  return p + grain;
}

cv::Mat with_photo() {
  cv::Mat m = text_page();
  photo({700, 500}, 3).copyTo(m(cv::Rect(1500, 600, 700, 500)));
  return m;
}

cv::Mat with_top_photo() {
  cv::Mat m = text(sheet(), 2000);
  photo({2480, 1700}, 5).copyTo(m(cv::Rect(0, 0, 2480, 1700)));
  return m;
}

cv::Mat with_halftone() {
  cv::Mat m = text_page();
  cv::Mat area = m(cv::Rect(300, 1500, 800, 600));
  area.setTo(cv::Scalar(250, 250, 248));
  for (int y = 0; y < area.rows; y += 8)
    for (int x = 0; x < area.cols; x += 8) cv::circle(area, {x + 4, y + 4}, 1 + (x + y) % 3, cv::Scalar::all(40), cv::FILLED);
  return m;
}

cv::Mat with_hatching() {
  cv::Mat m = sheet();
  for (int y = 600; y + 120 < 1600; y += 16) {
    cv::line(m, {600, y}, {1800, y + 120}, cv::Scalar(190, 190, 190), 6);
    cv::line(m, {600, y + 120}, {1800, y}, cv::Scalar(190, 190, 190), 6);
  }
  return m;
}

cv::Mat with_logo(cv::Scalar ink) {
  cv::Mat m = text_page();
  m(cv::Rect(150, 100, 600, 260)).setTo(cv::Scalar(250, 250, 248));
  cv::circle(m, {300, 230}, 120, ink, cv::FILLED);
  return m;
}

TEST(PhotoGate, PicturesPassTextTablesAndFormsDoNot) {
  const struct {
    const char* name;
    cv::Mat page;
    bool may_hold;
    bool coloured = false;  // its verdict rests on the colour of its ink
  } cases[] = {
      {"a page of text", text_page(), false},
      {"large bold headings", heading_page(), false},
      {"a ruled table of figures", table_page(), false},
      {"a form with blanks to fill", form_page(), false},
      {"a sheet photographed on a desk, in shadow", photographed_sheet(), false},
      {"a blank sheet", sheet(), false},
      {"a photo beside the text", with_photo(), true},
      {"a halftone", with_halftone(), true},
      {"a cross-hatched engraving", with_hatching(), true},
      {"a black emblem", with_logo(cv::Scalar(10, 10, 10)), true},
      {"a red emblem", with_logo(cv::Scalar(220, 40, 40)), true, true},
      {"a dark page", cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(60, 60, 60)), true},
      {"a photo across the top of the page", with_top_photo(), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_page_may_hold_photo(c.page), c.may_hold) << c.name;
    if (c.coloured) continue;
    // The same page scanned in grey and held in colour (three equal
    // channels), as a grey scan comes to the page steps.
    cv::Mat grey, neutral;
    cv::cvtColor(c.page, grey, cv::COLOR_RGB2GRAY);
    cv::cvtColor(grey, neutral, cv::COLOR_GRAY2RGB);
    EXPECT_EQ(_page_may_hold_photo(neutral), c.may_hold) << c.name << ", scanned in grey";
  }
}

}  // namespace
}  // namespace orvanta::pagemind
