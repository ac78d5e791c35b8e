// The page markup: the line style stage and `build_boxes`.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

namespace {
Box page_box(const LineFragment& f, double OW, double OH, int W, int H) {
  return {std::max(0, static_cast<int>(std::trunc(f.bbox[0] / OW * W))),
          std::max(0, static_cast<int>(std::trunc(f.bbox[1] / OH * H))),
          std::min(W, static_cast<int>(std::trunc(f.bbox[2] / OW * W))),
          std::min(H, static_cast<int>(std::trunc(f.bbox[3] / OH * H)))};
}

// The fragment as its weight is read: a bar that recognition read a table's
// rule as ("|") is no word of it. The box stretched to take it in holds the
// empty cells on the way and their rules; weighed over them, the regular
// head of a form's column passed for bold.
LineFragment without_bars(const LineFragment& f) {
  const auto words = orvanta::text::split_ws(f.text);
  if (words.size() != f.words.size()) return f;
  LineFragment out = f;
  out.text.clear();
  out.words.clear();
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k].find_first_not_of('|') == std::string::npos) continue;
    out.text += (out.text.empty() ? "" : " ") + words[k];
    out.words.push_back(f.words[k]);
  }
  if (out.words.empty() || out.words.size() == f.words.size()) return f;
  out.bbox[0] = std::max(f.bbox[0], out.words.front().first);
  out.bbox[2] = std::min(f.bbox[2], out.words.back().second);
  return out;
}
}  // namespace

std::pair<std::string, std::vector<LineStyle>> _line_styles(const std::vector<LineFragment>& lines,
                                                            const cv::Mat& img, double OW, double OH,
                                                            int dpi) {
  const cv::Mat& arr = img;
  const int W = img.cols, H = img.rows;
  // The face is told by the letters' shapes; the widths of the lines decide
  // only where too few words can be compared.
  const auto by_shapes = _face_by_shapes(lines, img, OW, OH);
  const std::string family = by_shapes ? *by_shapes : _page_family(lines, W, H, OW, OH);
  // Light print on dark ground is measured on the negative of the page, where
  // it is dark print on light paper like any other line.
  cv::Mat neg_arr;
  auto negative = [&]() {
    if (neg_arr.empty()) cv::bitwise_not(arr, neg_arr);
  };

  std::map<size_t, double> pos_of;
  std::map<size_t, int> letters_of;  // the height of a line's letters, where it was measured
  // The strokes of a line's letters, a table's rules left out: their half
  // width, and that width for the line's size.
  std::map<size_t, std::pair<double, double>> stroke_of;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineFragment line = without_bars(lines[i]);
    const Box b = page_box(line, OW, OH, W, H);
    if (b[2] - b[0] < 24 || b[3] - b[1] < 6) continue;
    const Rgb pr = _paper_color(arr, b, 2);
    const Rgb ik = _ink_color(arr, b, pr);
    const bool light = lightness(ik) > lightness(pr);
    if (light) negative();
    const double paper_l = light ? 255.0 - lightness(pr) : lightness(pr);
    const double ink_l = light ? 255.0 - lightness(ik) : lightness(ik);
    // The strokes are weighed with the light made even along the line: on a
    // photographed sheet the dimmer paper would count as ink and make a
    // regular line in the shade look bold.
    cv::Mat crop = _even_light(light ? neg_arr : arr, b, paper_l, true).grey;
    // A tilted line's box is taller than its letters: the probes it is
    // weighed against are drawn as high as the letters, and only the line's
    // own rows are weighed: the ends of its box reach over the neighbouring
    // lines, and a bold heading's ink there made it bold.
    std::optional<int> letters_h;
    int line_px = 0;
    // The weights of a page's lines are weighed against each other with the
    // letters' height measured rules and all: leaving a table's rules out
    // here shifts the page's spread of weights so far that on the corpus's
    // forms headings lost their weight and table rows passed for bold.
    if (const auto s = _straight_size(arr, b, line.text, lightness(pr), lightness(ik), family, false, false,
                                      /*skip_rules=*/false)) {
      letters_h = letters_of[i] = s->ink_h;
      line_px = s->px;
      for (int x = 0; x < crop.cols; ++x) {
        const auto [first, end] = s->rows_at(b[0] + x);
        for (int y = 0; y < crop.rows; ++y)
          if (b[1] + y < first || b[1] + y >= end) crop.at<float>(y, x) = static_cast<float>(paper_l);
      }
    }
    const auto p = _bold_position(line.text, crop, paper_l, ink_l, family, letters_h);
    if (p) pos_of[i] = *p;
    if (line_px > 0)
      if (const auto w = _letter_stroke(crop, _rule_mask(light ? neg_arr : arr, b, paper_l, true), paper_l, ink_l))
        stroke_of[i] = {*w, *w / line_px};
  }
  // The page's type is weighed over the lines as recognition read them, one
  // value to a line, its fragments' values averaged by their letters: a
  // table row cut at its rules into a fragment per cell, each cell's few
  // letters weighed on their own, must not outvote the page's prose and
  // headings nor spread the page's weights so wide that headings pass for
  // regular.
  auto per_line = [&](const std::map<size_t, double>& of_fragment) {
    std::map<long, std::vector<std::pair<double, double>>> of_line;  // a line's values and their letters
    for (const auto& [i, v] : of_fragment) {
      double letters = 0;
      for (const char32_t c : orvanta::text::to_u32(lines[i].text)) letters += orvanta::text::is_alnum(c) ? 1 : 0;
      of_line[lines[i].line >= 0 ? lines[i].line : -1 - static_cast<long>(i)].emplace_back(v, std::max(letters, 1.0));
    }
    // A line's value is its fragments' median letter by letter: a cell
    // whose measure failed does not pull its row.
    std::vector<double> out;
    for (auto& [line, vs] : of_line) {
      std::sort(vs.begin(), vs.end());
      double total = 0, below = 0;
      for (const auto& [v, w] : vs) total += w;
      for (size_t k = 0; k < vs.size(); ++k) {
        below += vs[k].second;
        if (below * 2 > total) {
          out.push_back(vs[k].first);
          break;
        }
        if (below * 2 == total) {
          out.push_back((vs[k].first + vs[k + 1].first) / 2);
          break;
        }
      }
    }
    return out;
  };
  const std::vector<double> positions = per_line(pos_of);
  const double base_pos = positions.empty() ? 0.0 : median_of(positions);
  const double spread = _bold_spread(positions);
  // A line is big by the height of its letters: a tilted line's box is
  // taller than its letters, and a regular line weighed as a big one
  // passes for bold sooner.
  std::vector<double> heights;
  std::map<size_t, double> height_of;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto it = letters_of.find(i);
    const Box b = page_box(lines[i], OW, OH, W, H);
    heights.push_back(it != letters_of.end() ? it->second : b[3] - b[1]);
    height_of[i] = heights.back();
  }
  const double big_h = heights.empty() ? 1.0 : median_of(per_line(height_of)) * 1.15;
  // The weight above counts a table's rules crossing a cell's line as
  // strokes, and a row of cells passes for bold. A line is bold only where
  // its letters themselves, rules left out, are plainly heavier than the
  // page's: their strokes wider than the page's typical stroke, or wider for
  // their size (small bold type has thinner strokes than large regular type).
  std::map<size_t, double> width_of, share_of;
  for (const auto& [k, w] : stroke_of) width_of[k] = w.first, share_of[k] = w.second;
  const double typical_w = median_of(per_line(width_of)), typical_share = median_of(per_line(share_of));
  auto letters_regular = [&](size_t i) {
    const auto it = stroke_of.find(i);
    // A cell of a word or two is sized from too few letters for its strokes
    // to be weighed against its size: only their width counts.
    const bool few = orvanta::text::count_letters(lines[i].text) < 8;
    return it != stroke_of.end() && it->second.first < 1.1 * typical_w &&
           (few || it->second.second < 1.2 * typical_share);
  };

  std::vector<LineStyle> styles;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Box b = page_box(lines[i], OW, OH, W, H);
    const int ph = b[3] - b[1];
    const int pad = std::max(1, static_cast<int>(std::nearbyint(ph * 0.1)));
    const Rgb paper = _paper_color(arr, b, pad);
    const Rgb ink = _ink_color(arr, b, paper);
    std::optional<Tone> tone;
    if (lightness(ink) > lightness(paper)) {
      negative();
      tone = _paper_ref(neg_arr, b, pad, 255.0 - lightness(paper)).first;
      if (tone)
        for (double& c : *tone) c = 255.0 - c;
    } else {
      tone = _paper_ref(arr, b, pad, lightness(paper)).first;
    }
    Tone shown = tone ? *tone : Tone{double(paper[0]), double(paper[1]), double(paper[2])};
    int ch[3];
    for (int k = 0; k < 3; ++k)
      ch[k] = std::max(0, std::min(255, static_cast<int>(std::nearbyint(shown[size_t(k)]))));
    LineStyle st;
    st.bg = hex_colour(ch[0], ch[1], ch[2]);
    const Rgb print_ink = _stroke_ink(arr, b, paper, ink);
    st.ink = hex_colour(print_ink[0], print_ink[1], print_ink[2]);
    st.ff = family;
    // A box that tilt or foreign ink made taller than the line, or that
    // recognition cut short of its letters, is not the line's size: the size
    // that matches its letters is taken instead.
    const auto straight = _straight_size(arr, b, lines[i].text, lightness(paper), lightness(ink), family, false, false);
    const auto box_px =
        straight ? _size_for_height(lines[i].text, std::max(ph, 1), false, false, family).second : std::nullopt;
    const bool ink_past = straight && box_px && *box_px < straight->px &&
                          _ink_past_box(arr, b, lightness(paper), lightness(ink));
    st.pt = straight && box_not_the_line(box_px, *straight, ink_past) ? round_to(straight->px * 72.0 / std::max(dpi, 1), 1)
                                                         : _auto_pt(lines[i].text, ph, family, dpi);
    const bool big = heights[i] > big_h;
    const auto it = pos_of.find(i);
    st.b = it != pos_of.end() && _is_bold(it->second, lines[i].text, base_pos, spread, big) && !letters_regular(i);
    styles.push_back(std::move(st));
  }
  // A table's head row is set bold cell by cell, and the weight of a cell of
  // a word or two is read from few strokes. In a row that recognition read
  // as one line, of three cells or more, where the cells read as bold are
  // two at least and hold two thirds of its letters, the short cells read
  // as regular are bold too.
  std::map<int, std::vector<size_t>> cells_of;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].line >= 0 && orvanta::text::count_alnum(lines[i].text) > 0) cells_of[lines[i].line].push_back(i);
  for (const auto& [line, cells] : cells_of) {
    if (cells.size() < 3) continue;
    size_t bold_cells = 0, bold_letters = 0, letters = 0;
    for (size_t i : cells) {
      const size_t n = orvanta::text::count_alnum(lines[i].text);
      letters += n;
      if (styles[i].b) ++bold_cells, bold_letters += n;
    }
    if (bold_cells < 2 || 3 * bold_letters < 2 * letters) continue;
    for (size_t i : cells)
      if (orvanta::text::count_letters(lines[i].text) < 8) styles[i].b = true;
  }
  return {family, styles};
}

Box area_crop_box(const std::array<double, 4>& a, int W, int H) {
  auto nearest = [](double v) {
    if (!std::isfinite(v)) return v > 0 ? 1e9 : -1e9;
    return std::max(-1e9, std::min(1e9, std::nearbyint(v)));
  };
  const int ax1 = static_cast<int>(std::max(0.0, std::min(double(W - 8), nearest(a[0] * W))));
  const int ay1 = static_cast<int>(std::max(0.0, std::min(double(H - 8), nearest(a[1] * H))));
  int ax2 = static_cast<int>(std::max(double(ax1 + 8), std::min(double(W), nearest((a[0] + a[2]) * W))));
  int ay2 = static_cast<int>(std::max(double(ay1 + 8), std::min(double(H), nearest((a[1] + a[3]) * H))));
  // A page narrower or lower than 8 pixels: the crop stops at the page edge.
  ax2 = std::min(ax2, W);
  ay2 = std::min(ay2, H);
  return {ax1, ay1, ax2, ay2};
}

std::pair<BoxesMeta, cv::Mat> build_boxes(const std::filesystem::path& src, long page,
                                          const std::string& lang,
                                          std::optional<std::array<double, 4>> area) {
  RenderedPage r = _render_page(src, page, false);
  const int rot = _osd_rot(r.image);
  cv::Mat img = _rotate(r.image, rot);
  const int W = img.cols, H = img.rows;
  cv::Mat src_img = img;
  int ax1 = 0, ay1 = 0;
  if (area) {
    const Box c = area_crop_box(*area, W, H);
    ax1 = c[0], ay1 = c[1];
    src_img = img(cv::Range(c[1], c[3]), cv::Range(c[0], c[2]));
  }
  auto [ocr_img, ocr_dpi] = _for_ocr(src_img, r.dpi);
  double OW = ocr_img.cols, OH = ocr_img.rows;
  std::vector<LineFragment> lines = _lines(ocr_img, ocr_dpi, lang);
  if (area) {
    const double sx = double(src_img.cols) / OW, sy = double(src_img.rows) / OH;
    for (auto& f : lines) {
      f.bbox = {ax1 + f.bbox[0] * sx, ay1 + f.bbox[1] * sy, ax1 + f.bbox[2] * sx, ay1 + f.bbox[3] * sy};
      for (auto& [a, b] : f.words) a = ax1 + a * sx, b = ax1 + b * sx;
    }
    OW = W, OH = H;
  }
  const auto [family, styles] = _line_styles(lines, img, OW, OH, r.dpi);
  BoxesMeta meta;
  meta.page = page;
  meta.rot = rot;
  meta.w = W, meta.h = H, meta.dpi = r.dpi;
  meta.area = area;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& f = lines[i];
    LineBox b;
    b.bg = styles[i].bg, b.ink = styles[i].ink, b.ff = styles[i].ff, b.pt = styles[i].pt, b.b = styles[i].b;
    b.i = static_cast<int>(i);
    b.x = round_to(f.bbox[0] / OW, 5);
    b.y = round_to(f.bbox[1] / OH, 5);
    b.w = round_to((f.bbox[2] - f.bbox[0]) / OW, 5);
    b.h = round_to((f.bbox[3] - f.bbox[1]) / OH, 5);
    b.mw = round_to(_room_right(lines, i, OW) / OW, 5);
    for (const auto& [a, c] : f.words) b.wds.emplace_back(round_to(a / OW, 5), round_to(c / OW, 5));
    b.text = f.text;
    b.align = _align_of(f.bbox[0], f.bbox[2], OW);
    b.conf = round_to(f.conf, 1);
    meta.boxes.push_back(std::move(b));
  }
  meta.pages_total = _page_count(src);
  return {meta, img};
}

Json to_json(const LineBox& b) {
  Json j;
  j["bg"] = b.bg;
  j["ink"] = b.ink;
  j["ff"] = b.ff;
  j["pt"] = b.pt;
  j["b"] = b.b;
  j["i"] = b.i;
  j["x"] = b.x;
  j["y"] = b.y;
  j["w"] = b.w;
  j["h"] = b.h;
  j["mw"] = b.mw;
  Json wds = Json::array();
  for (const auto& [a, c] : b.wds) wds.push_back(Json::array({a, c}));
  j["wds"] = wds;
  j["text"] = b.text;
  j["align"] = b.align;
  j["conf"] = b.conf;
  return j;
}

// One line with ", " and ": " between items, text as UTF-8 itself.
std::string dump_py(const Json& j) {
  if (j.is_object()) {
    std::string s = "{";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) s += ", ";
      first = false;
      s += Json(it.key()).dump() + ": " + dump_py(it.value());
    }
    return s + "}";
  }
  if (j.is_array()) {
    std::string s = "[";
    for (size_t k = 0; k < j.size(); ++k) s += (k ? ", " : "") + dump_py(j[k]);
    return s + "]";
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace orvanta::inkpatch
