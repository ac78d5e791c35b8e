// A six-page scanned test document: Russian prose in one and in two columns,
// a ruled table with a merged header, a form with blank fields, a page with a
// photo and a red round seal over text, and prose turned upside down; page 2
// lies on its side. Pages are drawn at 300 dpi with FreeType (Liberation
// Serif) and written as a scanned PDF (one JPEG per page) and as picture files.
#pragma once

#include "orvanta/testing/edit_distance.hpp"
#include "../support/scanned_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::testing {

using orvanta::testing::edit_distance;

inline constexpr int DOC_W = 2480, DOC_H = 3508, DOC_PX = 50, DOC_LEAD = 78, DOC_MARGIN = 250;

struct DocPage {
  cv::Mat image;                      // RGB as scanned (turned pages turned)
  std::vector<std::string> column_a;  // prose lines (left column or the only one)
  std::vector<std::string> column_b;  // right column lines
  int gutter_x = 0;                   // two-column page: x between the columns
  cv::Rect table_box, photo_box, seal_box;
  int turned = 0;                     // clockwise turn applied to the scan
};

// Greedy word wrap of the words of `lines` into lines at most `width` wide.
inline std::vector<std::string> wrap_words(TextCanvas& c, const std::vector<std::string>& lines, int width,
                                           int px) {
  std::vector<std::string> out;
  std::string cur;
  for (const auto& l : lines) {
    for (const auto& w : text::split_ws(l)) {
      const std::string cand = cur.empty() ? w : cur + " " + w;
      if (!cur.empty() && c.measure(cand, px) > width) {
        out.push_back(cur);
        cur = w;
      } else {
        cur = cand;
      }
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline void draw_lines(TextCanvas& c, const std::vector<std::string>& lines, int x, int y0) {
  for (size_t i = 0; i < lines.size(); ++i) c.draw(lines[i], x, y0 + static_cast<int>(i) * DOC_LEAD, DOC_PX);
}

inline std::vector<std::string> prose_slice(size_t from, size_t n) {
  const auto& all = russian_lines();
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(all[(from + i) % all.size()]);
  return out;
}

inline cv::Mat turned(const cv::Mat& m, int clockwise) {
  cv::Mat out;
  if (clockwise == 90) cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE);
  else if (clockwise == 180) cv::rotate(m, out, cv::ROTATE_180);
  else if (clockwise == 270) cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE);
  else out = m.clone();
  return out;
}

inline DocPage prose_page(size_t from, size_t n) {
  TextCanvas c(DOC_W, DOC_H);
  DocPage p;
  p.column_a = prose_slice(from, n);
  draw_lines(c, p.column_a, DOC_MARGIN, 320);
  p.image = c.image().clone();
  return p;
}

inline DocPage two_column_page() {
  TextCanvas c(DOC_W, DOC_H);
  DocPage p;
  const int gap = 140;
  const int col_w = (DOC_W - 2 * DOC_MARGIN - gap) / 2;
  p.column_a = wrap_words(c, prose_slice(0, 12), col_w, DOC_PX);
  p.column_b = wrap_words(c, prose_slice(14, 12), col_w, DOC_PX);
  draw_lines(c, p.column_a, DOC_MARGIN, 320);
  draw_lines(c, p.column_b, DOC_MARGIN + col_w + gap, 320);
  p.gutter_x = DOC_MARGIN + col_w + gap / 2;
  p.image = c.image().clone();
  return p;
}

// Header row merged over all four columns, a row of column names, four rows.
inline const std::vector<std::vector<std::string>>& table_texts() {
  static const std::vector<std::vector<std::string>> t = {
      {"Сведения о поставках"},
      {"Товар", "Количество", "Цена", "Сумма"},
      {"Бумага", "120", "350", "42000"},
      {"Карандаши", "300", "25", "7500"},
      {"Тетради", "450", "40", "18000"},
      {"Папки", "80", "95", "7600"},
  };
  return t;
}

inline DocPage table_page() {
  TextCanvas c(DOC_W, DOC_H);
  DocPage p;
  const std::vector<int> col_w = {620, 420, 360, 420};
  const int x0 = DOC_MARGIN, y0 = 600, row_h = 120;
  int x1 = x0;
  for (int w : col_w) x1 += w;
  const int rows = static_cast<int>(table_texts().size());
  const int y1 = y0 + rows * row_h;
  c.draw("Отчёт отдела снабжения", DOC_MARGIN, 400, DOC_PX);
  cv::Mat img = c.image().clone();
  const cv::Scalar ink(0, 0, 0);
  for (int r = 0; r <= rows; ++r) cv::line(img, {x0, y0 + r * row_h}, {x1, y0 + r * row_h}, ink, 4);
  int x = x0;
  for (size_t k = 0; k <= col_w.size(); ++k) {
    // Inner rules stop below the merged header.
    const int top = (k == 0 || k == col_w.size()) ? y0 : y0 + row_h;
    cv::line(img, {x, top}, {x, y1}, ink, 4);
    if (k < col_w.size()) x += col_w[k];
  }
  TextCanvas c2(DOC_W, DOC_H);
  c2.draw("Отчёт отдела снабжения", DOC_MARGIN, 400, DOC_PX);
  for (int r = 0; r < rows; ++r) {
    int cx = x0;
    for (size_t k = 0; k < table_texts()[r].size(); ++k) {
      c2.draw(table_texts()[r][k], cx + 25, y0 + r * row_h + 80, DOC_PX);
      cx += col_w[k];
    }
  }
  cv::Mat txt = c2.image();
  cv::min(img, txt, img);
  p.image = img;
  p.table_box = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  return p;
}

// Labels followed by drawn blank fields.
inline DocPage form_page() {
  TextCanvas c(DOC_W, DOC_H);
  DocPage p;
  c.draw("Заявление о выдаче пропуска", DOC_MARGIN + 450, 380, 60);
  const std::vector<std::string> labels = {"Фамилия", "Имя", "Отчество", "Должность", "Подпись"};
  std::vector<int> ends;
  for (size_t i = 0; i < labels.size(); ++i) {
    const int y = 620 + static_cast<int>(i) * 160;
    c.draw(labels[i], DOC_MARGIN, y, DOC_PX);
    ends.push_back(DOC_MARGIN + c.measure(labels[i], DOC_PX));
  }
  cv::Mat img = c.image().clone();
  for (size_t i = 0; i < labels.size(); ++i) {
    const int y = 620 + static_cast<int>(i) * 160 + 6;
    cv::line(img, {ends[i] + 30, y}, {DOC_W - DOC_MARGIN, y}, cv::Scalar(0, 0, 0), 3);
  }
  p.image = img;
  return p;
}

// A photograph (smooth colour shapes over noise) at the top, prose below, and
// a red round seal over the last lines.
inline DocPage photo_seal_page() {
  TextCanvas c(DOC_W, DOC_H);
  DocPage p;
  p.column_a = prose_slice(3, 14);
  draw_lines(c, p.column_a, DOC_MARGIN, 1500);
  cv::Mat img = c.image().clone();
  p.photo_box = cv::Rect(DOC_MARGIN, 300, 1300, 900);
  // A light, detailed scene: sky, many shapes with hard edges, grain.
  cv::Mat photo(p.photo_box.size(), CV_8UC3);
  std::mt19937 rng(7);
  for (int y = 0; y < photo.rows; ++y)
    for (int x = 0; x < photo.cols; ++x)
      photo.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(150 + 60 * y / photo.rows),
                                            static_cast<uchar>(190 + 40 * x / photo.cols), 235);
  std::uniform_int_distribution<int> ux(0, photo.cols), uy(0, photo.rows), ur(20, 110), uc(40, 220);
  for (int k = 0; k < 90; ++k) {
    const cv::Scalar col(uc(rng), uc(rng), uc(rng));
    if (k % 2) cv::circle(photo, {ux(rng), uy(rng)}, ur(rng), col, cv::FILLED);
    else cv::rectangle(photo, cv::Rect(ux(rng), uy(rng), ur(rng) * 2, ur(rng)), col, cv::FILLED);
  }
  cv::Mat noise(photo.size(), CV_8UC3);
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(22));
  photo += noise;
  photo.copyTo(img(p.photo_box));
  // The seal: two red rings and red lettering, over the end of the prose.
  const cv::Point centre(1750, 2350);
  const int r = 260;
  const cv::Scalar red(200, 30, 40);
  cv::circle(img, centre, r, red, 10);
  cv::circle(img, centre, r - 50, red, 5);
  cv::putText(img, "OOO", {centre.x - 120, centre.y + 30}, cv::FONT_HERSHEY_DUPLEX, 3.0, red, 8);
  p.seal_box = cv::Rect(centre.x - r, centre.y - r, 2 * r, 2 * r);
  p.image = img;
  return p;
}

inline std::vector<DocPage> make_test_document() {
  std::vector<DocPage> pages;
  pages.push_back(prose_page(0, 24));
  pages.push_back(two_column_page());
  pages.push_back(table_page());
  pages.push_back(form_page());
  pages.push_back(photo_seal_page());
  pages.push_back(prose_page(10, 20));
  pages[1].turned = 90;
  pages[5].turned = 180;
  for (auto& p : pages) p.image = turned(p.image, p.turned);
  return pages;
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_picture(const std::filesystem::path& p, const cv::Mat& rgb) {
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  cv::imwrite(p.string(), bgr);
}

// Character error rate: edit distance over code points / reference length,
// white space runs read as one blank.
inline double cer(const std::string& reference, const std::string& hypothesis) {
  auto norm = [](const std::string& s) {
    std::u32string out;
    bool space = false;
    for (char32_t ch : text::to_u32(s)) {
      const bool ws = ch == U' ' || ch == U'\n' || ch == U'\t';
      if (ws) {
        space = !out.empty();
        continue;
      }
      if (space) out.push_back(U' ');
      space = false;
      out.push_back(ch);
    }
    return out;
  };
  const std::u32string a = norm(reference), b = norm(hypothesis);
  return a.empty() ? (b.empty() ? 0.0 : 1.0) : double(edit_distance(a, b)) / double(a.size());
}

inline std::string join_lines(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : "\n") + s;
  return out;
}

}  // namespace orvanta::pagemind::testing
