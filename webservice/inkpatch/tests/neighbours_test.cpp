// Retyped words among the words left as scanned, on a scan whose print is
// soft at the edges: the new letters as dark as their neighbours', and the
// redrawn words spaced as the line spaces its words.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "real_scan.hpp"

using namespace fixtures;

namespace {

struct Marked {
  real_scan::Page page;
  Json box;  // the markup of the line "Договор поставки …"
  cv::Rect rows;
};

Marked marked(const real_scan::Options& opt) {
  Marked m{real_scan::make(real_scan::kContractLines, opt), {}, {}};
  TempDir tmp;
  const Json markup = real_scan::markup(tmp.path, m.page.rgb);
  for (const Json& b : markup["boxes"])
    if (b["text"] == real_scan::kContractLines[1]) m.box = b;
  if (m.box.is_null()) throw std::runtime_error("line not read: " + markup.dump());
  const double W = m.page.rgb.cols, H = m.page.rgb.rows;
  m.rows = cv::Rect(0, static_cast<int>(m.box["y"].get<double>() * H), static_cast<int>(W),
                    static_cast<int>(m.box["h"].get<double>() * H));
  return m;
}

// The line retyped in the family the page was drawn in.
cv::Mat retyped(const Marked& m, const std::string& text) {
  const Json edit{{"x", m.box["x"]},     {"y", m.box["y"]},   {"w", m.box["w"]},       {"h", m.box["h"]},
                  {"orig", m.box["text"]}, {"wds", m.box["wds"]}, {"maxw", m.box["mw"]}, {"text", text},
                  {"family", m.page.opt.family}, {"obold", m.box["b"]}};
  cv::Mat img = m.page.rgb.clone();
  EXPECT_EQ(_patch_page(img, {edit}), 1);
  return img;
}

// The grey levels of the pixels of `r` darker than `below`, sorted.
std::vector<uchar> ink_levels(const cv::Mat& rgb, const cv::Rect& r, double below) {
  cv::Mat g;
  cv::cvtColor(rgb(r), g, cv::COLOR_RGB2GRAY);
  std::vector<uchar> v;
  for (auto it = g.begin<uchar>(); it != g.end<uchar>(); ++it)
    if (*it < below) v.push_back(*it);
  std::sort(v.begin(), v.end());
  return v;
}

// The columns where the ink of the words in `r` stands apart: runs of
// columns without ink at least `min_gap` wide, as (first, end) pairs.
std::vector<std::pair<int, int>> word_gaps(const cv::Mat& rgb, const cv::Rect& r, double below, int min_gap) {
  cv::Mat g;
  cv::cvtColor(rgb(r), g, cv::COLOR_RGB2GRAY);
  std::vector<bool> inked(static_cast<size_t>(g.cols), false);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.cols; ++x)
      if (g.at<uchar>(y, x) < below) inked[size_t(x)] = true;
  std::vector<std::pair<int, int>> out;
  int first = -1, last = -1;
  for (int x = 0; x < g.cols; ++x) {
    if (!inked[size_t(x)]) continue;
    if (last >= 0 && x - last - 1 >= min_gap) out.emplace_back(r.x + last + 1, r.x + x);
    if (first < 0) first = x;
    last = x;
  }
  return out;
}

}  // namespace

TEST(Neighbours, NewLettersAsDarkAsTheScannedOnes) {
  // Print softened at its edges, as a scanner's optics leave it: the median
  // of a box's darkest pixels lies in the strokes' edges, lighter than their
  // cores.
  real_scan::Options opt;
  opt.blur = 1.2;
  const Marked m = marked(opt);
  const double ink_l = (opt.ink[0] + opt.ink[1] + opt.ink[2]) / 3;
  const cv::Mat after = retyped(m, "Договор поставки изделий номер сорок два");
  const double W = after.cols;
  const auto& wds = m.box["wds"];
  auto span = [&](double a, double b) {
    return cv::Rect(static_cast<int>(a * W), m.rows.y, static_cast<int>((b - a) * W), m.rows.height);
  };
  const cv::Rect fresh = span(wds[2][0], wds[2][1]);
  real_scan::save_crop("neighbours ink", m.page.rgb, after, cv::Rect(0, m.rows.y - 20, 1400, m.rows.height + 40));
  const double paper_l = (opt.paper[0] + opt.paper[1] + opt.paper[2]) / 3, halfway = (paper_l + ink_l) / 2;
  auto levels = ink_levels(after, span(wds[1][0], wds[1][1]), halfway);
  const auto right = ink_levels(after, span(wds[3][0], wds[3][1]), halfway);
  levels.insert(levels.end(), right.begin(), right.end());
  std::sort(levels.begin(), levels.end());
  const auto fresh_levels = ink_levels(after, fresh, halfway);
  ASSERT_GT(fresh_levels.size(), 100u);
  // The darkest twentieth of the ink: the strokes' cores.
  EXPECT_NEAR(fresh_levels[fresh_levels.size() / 20], levels[levels.size() / 20], 8);
}

TEST(Neighbours, RedrawnWordsKeepTheLineSpacing) {
  // A justified line: its spaces stand three times as wide as the font's.
  // Retyped words are redrawn, and the words kept as scanned after them
  // moved right where a longer word needs it; every word stands as far
  // from the next as before.
  real_scan::Options opt;
  opt.extra_space = 2 * _font(false, false, opt.px, opt.family)->advance(" ");
  const Marked m = marked(opt);
  const auto& wds = m.box["wds"];
  ASSERT_EQ(wds.size(), 6u);
  const double W = m.page.rgb.cols;
  const double paper_l = (opt.paper[0] + opt.paper[1] + opt.paper[2]) / 3;
  const double halfway = (paper_l + (opt.ink[0] + opt.ink[1] + opt.ink[2]) / 3) / 2;
  const cv::Rect line(static_cast<int>(wds[0][0].get<double>() * W) - 2, m.rows.y, 1800, m.rows.height);
  std::vector<double> was;
  for (const auto& [a, b] : word_gaps(m.page.rgb, line, halfway, 12)) was.push_back(b - a);
  ASSERT_EQ(was.size(), 5u);
  const double spacing = orvanta::inkpatch::median_of(was);
  for (const char* text : {"Договор поставок изделий номер сорох два",  // four in the middle
                           "Договор поставки стройматериалов номер сорок два"}) {  // one, twice as long
    SCOPED_TRACE(text);
    const cv::Mat after = retyped(m, text);
    real_scan::save_crop(std::string("neighbours spacing ") + text, m.page.rgb, after,
                         cv::Rect(0, m.rows.y - 20, 1900, m.rows.height + 40));
    const auto now = word_gaps(after, line, halfway, 12);
    ASSERT_EQ(now.size(), 5u);
    for (const auto& [a, b] : now) EXPECT_NEAR(b - a, spacing, 0.2 * spacing) << a;
  }
}
