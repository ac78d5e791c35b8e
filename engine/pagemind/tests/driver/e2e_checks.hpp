// What recognize_layout must give back for the six-page test document, for
// one engine: shared by the Tesseract and the hybrid test programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "driver/recognize_layout.hpp"
#include "orvanta/docbase/process.hpp"
#include "test_document.hpp"

namespace orvanta::pagemind::testing {

struct DocumentRun {
  std::vector<DocPage> source;
  std::vector<LayoutPage> pages;
  std::vector<std::string> stages;
  std::vector<std::pair<int, int>> progress;
  std::vector<int> on_page;
};

// One folder for the whole run, removed when the tests end.
inline std::filesystem::path e2e_dir() {
  static const docbase::TempDir dir("orvanta_e2e");
  return dir.path();
}

inline const std::vector<DocPage>& test_document() {
  static const std::vector<DocPage> doc = make_test_document();
  return doc;
}

inline std::filesystem::path test_pdf() {
  static const std::filesystem::path p = [] {
    std::vector<cv::Mat> imgs;
    for (const auto& pg : test_document()) imgs.push_back(pg.image);
    const auto path = e2e_dir() / "scan.pdf";
    write_bytes(path, scanned_pdf(imgs));
    return path;
  }();
  return p;
}

inline DocumentRun run_document(const std::string& engine) {
  DocumentRun run;
  run.source = test_document();
  RecognizeOptions o;
  o.lang = "rus";
  o.engine = engine;
  std::mutex mu;
  o.stage_cb = [&](const std::string& s) {
    std::lock_guard lk(mu);
    run.stages.push_back(s);
  };
  o.progress = [&](int i, int n) { run.progress.emplace_back(i, n); };
  o.on_page = [&](int i, const LayoutPage&) { run.on_page.push_back(i); };
  run.pages = recognize_layout(test_pdf().string(), o);
  return run;
}

inline std::vector<ParagraphPtr> paragraphs_of(const LayoutPage& p) {
  std::vector<ParagraphPtr> out;
  for (const auto& e : p.elements)
    if (auto q = element_as<Paragraph>(e)) out.push_back(q);
  return out;
}

inline std::string page_text(const LayoutPage& p) {
  std::string out;
  for (const auto& q : paragraphs_of(p)) out += (out.empty() ? "" : "\n") + q->text;
  return out;
}

// The page's elements, one line each, for failure messages.
inline std::string describe(const LayoutPage& p) {
  std::string out;
  for (const auto& e : p.elements) {
    out += kind_of(e);
    if (auto q = element_as<Paragraph>(e))
      out += " [" + std::to_string(q->left) + "," + std::to_string(q->top) + "," + std::to_string(q->right) + "," +
             std::to_string(q->bottom) + "] " + q->text;
    if (auto t = element_as<Table>(e)) out += " " + std::to_string(t->n_rows()) + "x" + std::to_string(t->n_cols());
    if (auto pic = element_as<Picture>(e))
      out += " [" + std::to_string(pic->left) + "," + std::to_string(pic->top) + "," + std::to_string(pic->right()) +
             "," + std::to_string(pic->bottom()) + "]";
    out += "\n";
  }
  return out;
}

inline bool centre_in(const Paragraph& p, const cv::Rect& r) {
  const double cx = (p.left + p.right) / 2.0, cy = (p.top + p.bottom) / 2.0;
  return r.x <= cx && cx <= r.x + r.width && r.y <= cy && cy <= r.y + r.height;
}

inline void check_document(const DocumentRun& run, bool neural) {
  ASSERT_EQ(run.pages.size(), 6u);
  EXPECT_EQ(run.progress.back(), std::make_pair(6, 6));
  EXPECT_EQ(run.on_page, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(run.stages.front(), "подготовка страницы");

  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const LayoutPage& p = run.pages[i];
    EXPECT_EQ(p.page_number, static_cast<int>(i) + 1);
    // Upright: the turn the driver applied undoes the scan's turn, and the
    // record is as wide as the upright page.
    EXPECT_EQ((p.rotation + run.source[i].turned) % 360, 0);
    EXPECT_EQ(p.width_px, DOC_W);
    EXPECT_EQ(p.height_px, DOC_H);
  }

  // Single-column prose: read exactly, flowing.
  for (size_t i : {size_t(0), size_t(5)}) {
    SCOPED_TRACE("prose page " + std::to_string(i + 1));
    const double e = cer(join_lines(run.source[i].column_a), page_text(run.pages[i]));
    EXPECT_LE(e, 0.02) << page_text(run.pages[i]);
  }
  EXPECT_TRUE(run.pages[0].flow);

  // Two columns, read column by column: lines that never run across the
  // gutter; never a table of the two columns.
  {
    const LayoutPage& p = run.pages[1];
    const int g = run.source[1].gutter_x;
    std::string left, right;
    auto add = [](std::string& side, const std::string& t) { side += (side.empty() ? "" : "\n") + t; };
    for (const auto& e : p.elements) {
      EXPECT_EQ(kind_of(e), "paragraph") << describe(p);
      if (auto q = element_as<Paragraph>(e)) {
        EXPECT_TRUE(q->right < g || q->left > g) << q->text;
        add(q->left > g ? right : left, q->text);
      }
    }
    EXPECT_FALSE(p.flow);
    EXPECT_LE(cer(join_lines(run.source[1].column_a), left), 0.02) << describe(p);
    EXPECT_LE(cer(join_lines(run.source[1].column_b), right), 0.02) << describe(p);
  }

  // The ruled table: six rows of four columns, the header merged over all.
  {
    TablePtr table;
    for (const auto& e : run.pages[2].elements)
      if (auto t = element_as<Table>(e)) table = t;
    ASSERT_TRUE(table) << page_text(run.pages[2]);
    EXPECT_EQ(table->n_rows(), 6);
    EXPECT_EQ(table->n_cols(), 4);
    ASSERT_TRUE(table->h_spans.has_value());
    EXPECT_NE(std::find(table->h_spans->begin(), table->h_spans->end(), Span{0, 0, 3}), table->h_spans->end());
    const auto& want = table_texts();
    for (size_t r = 0; r < want.size() && r < table->rows.size(); ++r)
      for (size_t c = 0; c < want[r].size() && c < table->rows[r].size(); ++c)
        EXPECT_LE(cer(want[r][c], table->rows[r][c]), 0.2) << r << "," << c << ": " << table->rows[r][c];
  }

  // The form's blank fields come back as runs of underscores (the underline
  // step belongs to the neural engines' line repair).
  if (neural) {
    int blanks = 0;
    for (const auto& q : paragraphs_of(run.pages[3]))
      if (q->text.find("____") != std::string::npos) ++blanks;
    EXPECT_GE(blanks, 4) << page_text(run.pages[3]);
  }

  // Photo and seal: pictures, with no paragraph left under them.
  {
    const LayoutPage& p = run.pages[4];
    const DocPage& src = run.source[4];
    bool photo = false, seal = false;
    for (const auto& e : p.elements) {
      auto pic = element_as<Picture>(e);
      if (!pic) continue;
      const cv::Rect r(pic->left, pic->top, pic->width_px(), pic->height_px());
      if ((r & src.photo_box).area() > 0.6 * src.photo_box.area()) photo = true;
      if ((r & src.seal_box).area() > 0.6 * src.seal_box.area()) seal = true;
    }
    EXPECT_TRUE(photo) << describe(p);
    EXPECT_TRUE(seal);
    for (const auto& q : paragraphs_of(p)) {
      EXPECT_FALSE(centre_in(*q, src.photo_box)) << q->text;
      EXPECT_FALSE(centre_in(*q, src.seal_box)) << q->text;
    }
  }
}

}  // namespace orvanta::pagemind::testing
