// The drawing budget through the `inkpatch` program: no glyph is drawn
// taller than the page, and an edit set whose drawing would keep the
// rasteriser busy for minutes is refused with an ERR line before anything is
// painted, while pages retyped at their own sizes pass.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "orvanta/layout/text.hpp"

using namespace fixtures;

namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  while (orvanta::text::length(out) + orvanta::text::length(s) <= n) out += s;
  return out;
}

}  // namespace

TEST(DrawBudget, PagesAtTheirSizesPassHugeEditSetsAreRefused) {
  TempDir tmp;
  const fs::path src = tmp.path / "page.png";
  save_rgb(src, cv::Mat(1200, 1650, CV_8UC3, cv::Scalar(238, 234, 224)));
  const std::string line = "Поставщик обязуется передать товар покупателю в срок, а покупатель принять его";
  const std::string refused =
      "ERR правки страницы слишком велики для отрисовки: уменьшите размер или объём нового текста\n";
  auto edit = [](double y, double h, const std::string& text) {
    return Json{{"x", 0.05}, {"y", y}, {"w", 0.9}, {"h", h}, {"text", text}, {"orig", text}};
  };
  struct Case {
    const char* name;
    Json edits;
    bool ok;
  };
  Json full_page = Json::array(), headings = Json::array(), flood = Json::array();
  for (int i = 0; i < 60; ++i) full_page.push_back(edit(0.02 + i * 0.016, 0.012, line));
  for (int i = 0; i < 6; ++i) headings.push_back(edit(0.02 + i * 0.16, 0.12, "ДОГОВОР ПОСТАВКИ № 42"));
  for (int i = 0; i < 800; ++i) {
    Json e = edit(0.02 + (i % 60) * 0.016, 0.012, repeat(line + " ", 4000));
    e["block"] = true;
    flood.push_back(e);
  }
  Json giant = edit(0.05, 0.02, repeat("Договор поставки ", 4000));
  giant["block"] = true, giant["lh"] = 1.0, giant["size_k"] = 3;
  const std::vector<Case> cases = {
      {"a page retyped in full at its size", full_page, true},
      {"headings an eighth of the page high", headings, true},
      {"800 blocks of 4000 characters", flood, false},
      {"4000 characters on lines a page high, three times over", Json::array({giant}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json spec{{"pages", {{"0", {{"rot", 0}, {"edits", c.edits}}}}}};
    write_text(tmp.path / "e.json", spec.dump());
    const fs::path jpg = tmp.path / "out" / "r.jpg", pdf = tmp.path / "out" / "r.pdf";
    fs::remove_all(tmp.path / "out");
    const RunResult r = inkpatch({"render", src.string(), (tmp.path / "e.json").string(), "0", jpg.string(), "1000"});
    const RunResult a = inkpatch({"apply", src.string(), (tmp.path / "e.json").string(), pdf.string()});
    if (c.ok) {
      EXPECT_EQ(r.out, "OK 1\n") << r.err;
      EXPECT_EQ(a.out, "OK 1 " + std::to_string(c.edits.size()) + "\n") << a.err;
    } else {
      for (const RunResult* run : {&r, &a}) {
        EXPECT_EQ(run->status, 1);
        EXPECT_EQ(run->out, "");
        EXPECT_EQ(run->err, refused);
      }
      EXPECT_FALSE(fs::exists(jpg));
      EXPECT_FALSE(fs::exists(pdf));
    }
  }
}

TEST(DrawBudget, NoGlyphTallerThanThePage) {
  // One short line in a block whose lines are a page high, drawn at three
  // times its size: the glyphs are held to the page, so they stand whole on
  // it with paper around them.
  TempDir tmp;
  const fs::path src = tmp.path / "page.png";
  save_rgb(src, cv::Mat(800, 1200, CV_8UC3, cv::Scalar(240, 240, 240)));
  Json e{{"x", 0.05}, {"y", 0.05}, {"w", 0.9}, {"h", 0.05}, {"text", "Ок"}, {"block", true}, {"lh", 1.0},
         {"size_k", 3}, {"fh", 0.94}, {"color", "#000000"}};
  write_text(tmp.path / "e.json", Json{{"pages", {{"0", {{"rot", 0}, {"edits", {e}}}}}}}.dump());
  const fs::path jpg = tmp.path / "r.jpg";
  const RunResult r = inkpatch({"render", src.string(), (tmp.path / "e.json").string(), "0", jpg.string(), "1200"});
  ASSERT_EQ(r.out, "OK 1\n") << r.err;
  cv::Mat grey = cv::imread(jpg.string(), cv::IMREAD_GRAYSCALE);
  const cv::Rect ink = cv::boundingRect(grey < 128);
  EXPECT_GT(ink.area(), 0);
  EXPECT_GT(ink.height, 800 / 3);  // drawn large ...
  EXPECT_LT(ink.br().y, 800 - 8);  // ... and whole: paper below it
  EXPECT_LT(ink.br().x, 1200 - 8);
}
