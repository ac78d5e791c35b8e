// Stage 4, text: the page's ink cut into leaves around the tables, every text
// line outside the tables placed in its leaf, one paragraph per line; on the
// neural engines with line repairs and the underline fields first.
#include <algorithm>
#include <map>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/components.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "grids/page_image.hpp"
#include "lines/leaves.hpp"
#include "lines/list_bullets.hpp"
#include "lines/list_dashes.hpp"
#include "lines/page_type_level.hpp"
#include "lines/row_ends_split.hpp"
#include "lines/table_gutter_split.hpp"
#include "lines/specks.hpp"
#include "lines/stats.hpp"
#include "lines/line_repair.hpp"
#include "lines/paragraphs.hpp"
#include "lines/row_fragments.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pictures/pictures.hpp"
#include "pipeline/page_state.hpp"
#include "lines/alnum.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/lines_words.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/type_height.hpp"
#include "tesseract/word_rows.hpp"
#include "textlayer/gutter.hpp"

namespace orvanta::pagemind::pipeline {

namespace {

bool centre_in_boxes(const BoxI& b, const std::vector<BoxF>& boxes) {
  return _point_in_boxes((b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0, boxes);
}

// A line read as nothing but vertical bars is a drawn or printed edge (a rule
// outside a table, the stripes of a damaged picture), not text.
// How far a rule may lean over its length (a photo taken at a slant).
constexpr double LEAN = 0.05;
// A rule across this share of the page runs between blocks of text; the
// edges of a sheet photographed at a slant lean by up to a tenth.
constexpr double PAGE_RULE = 0.4;
constexpr double SHEET_LEAN = 0.1;
// The most a rule is thick on average, in pixels (the joined runs included);
// the edge of a photographed sheet is ragged and thicker.
constexpr double RULE_THICK = 12.0;
constexpr double SHEET_THICK = 24.0;

bool only_bars(const std::string& t) {
  bool bar = false;
  for (char c : t) {
    if (c == '|') bar = true;
    else if (c != ' ' && c != '\t') return false;
  }
  return bar;
}

void add_paras(PageState& s, const std::vector<ParagraphPtr>& paras) {
  for (const auto& p : paras) {
    s.text_paras.push_back(p);
    s.elements.emplace_back(p);
  }
}

bool underline_step_runs(const PageState& s) {
  double tbl_area = 0;
  for (const auto& b : s.real_boxes) tbl_area += double(std::max(0, b[2] - b[0])) * std::max(0, b[3] - b[1]);
  const double page_area = std::max(double(s.page_color.cols) * s.page_color.rows, 1.0);
  return !switch_set("ORVANTA_NOUNDERLINES") &&
         (!switch_set("ORVANTA_UNDERLINES_STRICT") || tbl_area <= detail::UNDERLINE_MAX_TABLE_FRAC * page_area);
}


// Every field found counts, written into a line or standing alone: either
// keeps the page positioned, as a form must be.
void underline_fields(PageState& s, std::vector<TextLine>& free_lines) {
  if (!underline_step_runs(s)) {
    s.underlines_found = false;
    return;
  }
  const int inline_runs =
      _inline_underline_fields(s.raster.grey, free_lines, s.char_h, underline_words(s), &page_underlines(s));
  auto claimed = to_boxf(s.table_regions);
  claimed.insert(claimed.end(), s.figures.begin(), s.figures.end());
  std::vector<TextLine> und = (s.hybrid_tess_lines && !s.hybrid_tess_lines->empty())
                                  ? _detect_underline_lines(s.page_color, claimed, s.char_h, *s.hybrid_tess_lines,
                                                            underline_words(s), &page_underlines(s))
                                  : _detect_underline_lines(s.page_color, claimed, s.char_h, free_lines,
                                                            underline_words(s), &page_underlines(s));
  free_lines.insert(free_lines.end(), und.begin(), und.end());
  s.underlines_found = inline_runs > 0 || !und.empty();
}

// The same step on Tesseract lines. A free-standing field joins the line of
// its label (the nearest line ending left of it on its row), so that the
// label and its blank read as one line, as row-fragment merging makes them on
// the neural engines; a field without such a line stands as a line of its own.
void underline_fields(PageState& s, std::vector<TessLine>& page_lines) {
  s.underlines_found = false;
  if (!underline_step_runs(s)) return;
  std::vector<TextLine> as_text;
  for (const TessLine& l : page_lines) as_text.push_back(TextLine{l.bbox, l.text, l.conf / 100.0});
  const int inline_runs =
      _inline_underline_fields(s.raster.grey, as_text, s.char_h, underline_words(s), &page_underlines(s));
  for (size_t i = 0; i < page_lines.size(); ++i) page_lines[i].text = as_text[i].text;
  auto claimed = to_boxf(s.table_regions);
  claimed.insert(claimed.end(), s.figures.begin(), s.figures.end());
  const std::vector<TextLine> und =
      _detect_underline_lines(s.page_color, claimed, s.char_h, page_lines, underline_words(s), &page_underlines(s));
  int seq = 0;
  for (const TessLine& l : page_lines) seq = std::max(seq, l.seq + 1);
  for (const TextLine& u : und) {
    const double uy = (u.box[1] + u.box[3]) / 2.0;
    TessLine* label = nullptr;
    for (TessLine& l : page_lines) {
      const double ly = (l.bbox[1] + l.bbox[3]) / 2.0;
      if (l.bbox[2] > u.box[0] + s.char_h || std::abs(ly - uy) > 1.2 * s.char_h) continue;
      if (!label || l.bbox[2] > label->bbox[2]) label = &l;
    }
    // Else a blank typed before a name joins the name's line: the nearest
    // line starting right of it on its row, a word space or so after it.
    TessLine* name = nullptr;
    if (!label || u.box[0] - label->bbox[2] > 3 * s.char_h)
      for (TessLine& l : page_lines) {
        const double ly = (l.bbox[1] + l.bbox[3]) / 2.0;
        if (l.bbox[0] < u.box[2] - s.char_h || std::abs(ly - uy) > 1.2 * s.char_h) continue;
        if (!name || l.bbox[0] < name->bbox[0]) name = &l;
      }
    TessLine* host = label && u.box[0] - label->bbox[2] <= 3 * s.char_h ? label
                     : name && name->bbox[0] - u.box[2] <= s.char_h    ? name
                                                                       : nullptr;
    if (host) {
      host->text = host == label ? join_pieces(host->text, u.text) : join_pieces(u.text, host->text);
      host->bbox = {std::min(host->bbox[0], u.box[0]), std::min(host->bbox[1], u.box[1]),
                    std::max(host->bbox[2], u.box[2]), std::max(host->bbox[3], u.box[3])};
      continue;
    }
    page_lines.push_back(TessLine{u.box, u.text, u.score * 100.0, double(u.box[3] - u.box[1]), seq++});
  }
  s.underlines_found = inline_runs > 0 || !und.empty();
}

// The page's lines with what lies on a figure taken out: a line read wholly
// on a figure goes; a line that runs from a figure into text beside it (a
// chart's curves read on the row of its legend) keeps its words off the
// figure, sized again from them.
std::vector<TessLine> off_figures(const std::vector<TessLine>& lines, const std::vector<BoxF>& figures,
                                  const std::vector<TessWord>& words) {
  if (figures.empty()) return lines;
  const LineWords line_words(words);
  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    bool touches = false;
    for (const BoxF& f : figures)
      touches = touches || (ln.bbox[0] < f[2] && f[0] < ln.bbox[2] && ln.bbox[1] < f[3] && f[1] < ln.bbox[3]);
    if (!touches) {
      out.push_back(ln);
      continue;
    }
    const auto own = line_words.of(ln);
    if (!own) {
      // Words not known for this line: judged whole.
      if (!centre_in_boxes(ln.bbox, figures)) out.push_back(ln);
      continue;
    }
    std::vector<const TessWord*> kept;
    bool any_on = false;
    for (const TessWord* w : *own) {
      if (_point_in_boxes((w->box[0] + w->box[2]) / 2.0, (w->box[1] + w->box[3]) / 2.0, figures)) any_on = true;
      else kept.push_back(w);
    }
    if (!any_on) {
      if (!centre_in_boxes(ln.bbox, figures)) out.push_back(ln);
      continue;
    }
    if (!kept.empty()) out.push_back(line_of_words(ln, kept));
  }
  return out;
}

// Erases from `out` the rules found in `mask` within `roi`: straight runs
// along an axis joined where they step a pixel across (a rule on a photo
// leans a little: up to `lean` over its length), at least `share` of the
// area's length long and `thick` pixels thick at most on average, with the
// ragged ink along them.
void erase_rules(const cv::Mat& mask, cv::Mat& out, const cv::Rect& roi, int piece, double share, double lean,
                 double thick) {
  cv::Mat rules = cv::Mat::zeros(roi.size(), CV_8UC1);
  for (const bool horiz : {true, false}) {
    const int len = static_cast<int>(share * (horiz ? roi.width : roi.height));
    cv::Mat runs, joined;
    cv::morphologyEx(mask(roi), runs, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, horiz ? cv::Size(piece, 1) : cv::Size(1, piece)));
    cv::dilate(runs, joined, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // Only a band of rows long enough along can hold a rule that long.
    for (const cv::Rect& band : mask_bands(joined)) {
      if ((horiz ? band.width : band.height) < len) continue;
      cv::Mat labels, stats, centroids;
      const int n = cv::connectedComponentsWithStats(joined(band), labels, stats, centroids, 8, CV_32S);
      std::vector<uchar> rule(static_cast<size_t>(n), 0);
      bool any = false;
      for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int along = horiz ? w : h, across = horiz ? h : w;
        // Thin all along: a line of text whose letters the runs join is as
        // thick as its letters are tall.
        const double thickness = stats.at<int>(i, cv::CC_STAT_AREA) / std::max(1.0, double(along));
        if (along >= len && across <= 12 + lean * along && thickness <= thick)
          rule[static_cast<size_t>(i)] = 255, any = true;
      }
      if (!any) continue;
      cv::Mat out_band = rules(band);
      for (int r = 0; r < labels.rows; ++r) {
        const int* l = labels.ptr<int>(r);
        uchar* o = out_band.ptr<uchar>(r);
        for (int c = 0; c < labels.cols; ++c) o[c] |= rule[static_cast<size_t>(l[c])];
      }
    }
  }
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
  out(roi).setTo(0, rules);
}

// The ink mask without the rules that run between blocks of text: the rules
// of the page's frames (a form's header block, its status box behind a rule
// of its own) and the rules across most of the page (the edges of a
// photographed sheet, a border round the page). They run across the white
// between the blocks, and the page could not be cut there; the blocks are
// told apart by their white alone.
cv::Mat without_frame_rules(const cv::Mat& mask, const std::vector<BoxI>& frames, double char_h) {
  if (mask.empty()) return mask;
  cv::Mat out = mask.clone();
  // Short runs, so that a rule leaning by a twentieth still shows them.
  const int piece = 15;
  erase_rules(mask, out, cv::Rect(0, 0, mask.cols, mask.rows), piece, PAGE_RULE, SHEET_LEAN, SHEET_THICK);
  for (const BoxI& f : frames) {
    const int m = std::max(20, static_cast<int>(char_h));
    const cv::Rect roi = cv::Rect(f[0] - m, f[1] - m, f[2] - f[0] + 2 * m, f[3] - f[1] + 2 * m) &
                         cv::Rect(0, 0, mask.cols, mask.rows);
    if (!roi.empty()) erase_rules(mask, out, roi, piece, 0.5, LEAN, RULE_THICK);
  }
  return out;
}

}  // namespace

const std::vector<TessWord>* underline_words(const PageState& s) {
  if (s.hybrid_tess_words && !s.hybrid_tess_words->empty()) return &*s.hybrid_tess_words;
  if (s.tess_word_tuples) return &*s.tess_word_tuples;
  return nullptr;
}

const std::vector<StrokeSegment>& page_underlines(PageState& s) {
  if (!s.underlines) {
    s.underlines = _underline_segments_in_ink(s.raster.ink, detail::short_blank_min(s.char_h));
  }
  return *s.underlines;
}

void cut_page(PageState& s) {
  const std::vector<BoxF> regions = to_boxf(s.table_regions);
  // A figure drawn in lines is cut as one block and what OCR read on it is
  // not text: the gridlines of a chart are no blanks, its curves no words.
  static const std::vector<TessWord> no_words;
  const std::vector<TessWord>* fig_words = underline_words(s);
  s.figures = _drawn_figures(s.mask, regions, s.char_h, s.dpi, fig_words ? *fig_words : no_words);
  std::vector<BoxF> blocks = regions;
  blocks.insert(blocks.end(), s.figures.begin(), s.figures.end());
  const cv::Mat seg_mask = segmentation::fill_boxes(without_frame_rules(s.mask, s.frames, s.char_h), blocks);
  s.leaves = segmentation::xy_cut(seg_mask, s.char_h);
}

void lay_out_text(PageState& s) {
  const std::vector<BoxF> regions = to_boxf(s.table_regions);
  static const std::vector<TessWord> no_words;
  const std::vector<TessWord>* fig_words = underline_words(s);
  std::vector<BoxF> blocks = regions;
  blocks.insert(blocks.end(), s.figures.begin(), s.figures.end());
  const std::vector<BoxF>& leaves = s.leaves;
  s.text_paras.clear();
  s.empty_leaves.clear();
  s.pic_mask = s.mask.clone();

  if (s.use_onnx) {
    std::vector<TextLine> free_lines;
    for (const TextLine& ln : s.all_lines.value())
      if (!centre_in_boxes(ln.box, blocks)) free_lines.push_back(ln);
    if (s.hybrid_tess_lines && !s.hybrid_tess_lines->empty())
      free_lines = _add_missed_text_lines(free_lines, *s.hybrid_tess_lines, s.table_regions, 60.0, s.col_gutter);
    free_lines = _drop_contained_lines(free_lines);
    underline_fields(s, free_lines);
    free_lines = _merge_row_fragments(free_lines, 4.0, s.col_gutter);
    const LeafBuckets lb = _assign_lines_to_leaves(free_lines, leaves);
    for (size_t i = 0; i < leaves.size() && i < lb.buckets.size(); ++i) {
      auto paras = _lines_to_paragraphs(lb.buckets[i], leaves[i], s.dpi);
      if (paras.empty()) s.empty_leaves.push_back(leaves[i]);
      else add_paras(s, paras);
    }
    for (const TextLine& ln : lb.orphans) add_paras(s, _lines_to_paragraphs({ln}, to_boxf(ln.box), s.dpi));
    return;
  }

  std::vector<TessLine> page_lines;
  const std::vector<TessLine> lines = off_figures(s.tess_lines.value(), s.figures, fig_words ? *fig_words : no_words);
  const std::vector<TessWord>& page_words = fig_words ? *fig_words : no_words;
  const std::vector<TessLine> split =
      _split_lines_at_table_sides(
          _split_lines_at_table_gutters(_split_lines_at_leaves(lines, page_words, leaves), page_words, regions),
          page_words, regions);
  std::vector<double> heights;
  for (const TessLine& ln : split) heights.push_back(ln.h);
  const double usual_h = detail::median(heights);
  for (const TessLine& ln : split)
    if (!centre_in_boxes(ln.bbox, regions) && !only_bars(ln.text) && !_speck_line(ln, split, usual_h))
      page_lines.push_back(ln);
  int next_seq = 0;
  for (const TessLine& ln : page_lines) next_seq = std::max(next_seq, ln.seq + 1);
  // Two fields of a form on one row stand apart as the page has them: their
  // blanks are the fill-in strokes the step below writes into the lines.
  std::vector<BoxI> blanks;
  if (underline_step_runs(s))
    for (const StrokeSegment& b : _typed_blank_strokes(s.page_color, s.char_h, underline_words(s), &page_underlines(s)))
      blanks.push_back({b[1], b[0], b[2], b[0]});
  page_lines = _split_row_ends(page_lines, page_words, next_seq, blanks);
  _level_page_types(page_lines);
  underline_fields(s, page_lines);
  _restore_list_dashes(page_lines, s.mask);
  _restore_list_bullets(page_lines, s.mask);
  std::vector<std::vector<TessLine>> buckets(leaves.size());
  std::vector<BoxF> joined_leaves = leaves;
  std::vector<bool> merged_away(leaves.size(), false);
  std::vector<TessLine> orphans;
  for (const TessLine& ln : page_lines) {
    const double cx = (ln.bbox[0] + ln.bbox[2]) / 2.0, cy = (ln.bbox[1] + ln.bbox[3]) / 2.0;
    bool placed = false;
    for (size_t k = 0; k < leaves.size(); ++k) {
      const BoxF& l = leaves[k];
      if (l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]) {
        buckets[k].push_back(ln);
        placed = true;
        break;
      }
    }
    if (!placed) orphans.push_back(ln);
  }
  // A line centred in no leaf is a leaf of its own here, to be laid out as
  // one as before unless it joins a line beside it.
  std::vector<BoxF> all_leaves = leaves;
  for (const TessLine& ln : orphans) {
    all_leaves.push_back(to_boxf(ln.bbox));
    buckets.push_back({ln});
  }
  joined_leaves = all_leaves;
  merged_away.assign(all_leaves.size(), false);
  // Leaves holding pieces of one printed line, which Tesseract read as two
  // lines and the cut parted at the widest of its stretched blanks (rivers
  // of a justified paragraph, the indented first word of its first line),
  // are one block of lines: they are laid out as one. No line is joined
  // across the page's gutter between text columns.
  const std::optional<double> gutter = _detect_text_gutter(_tess_words_to_rows(page_words), s.page_width);
  std::vector<size_t> root(all_leaves.size());
  for (size_t k = 0; k < root.size(); ++k) root[k] = k;
  auto find = [&](size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (size_t a = 0; a < all_leaves.size(); ++a)
    for (size_t b = a + 1; b < all_leaves.size(); ++b) {
      if (find(a) == find(b)) continue;
      const bool pieces = std::any_of(buckets[a].begin(), buckets[a].end(), [&](const TessLine& x) {
        return std::any_of(buckets[b].begin(), buckets[b].end(), [&](const TessLine& y) {
          const TessLine& l = x.bbox[0] <= y.bbox[0] ? x : y;
          const TessLine& r = x.bbox[0] <= y.bbox[0] ? y : x;
          if (gutter && l.bbox[2] <= *gutter && *gutter <= r.bbox[0]) return false;
          return _join_row_pieces({l, r}, 0.6, page_words).size() == 1;
        });
      });
      if (pieces) root[find(b)] = find(a);
    }
  for (size_t k = 0; k < all_leaves.size(); ++k) {
    const size_t r = find(k);
    if (r == k) continue;
    buckets[r].insert(buckets[r].end(), buckets[k].begin(), buckets[k].end());
    buckets[k].clear();
    const BoxF& lk = all_leaves[k];
    BoxF& lr = joined_leaves[r];
    lr = {std::min(lr[0], lk[0]), std::min(lr[1], lk[1]), std::max(lr[2], lk[2]), std::max(lr[3], lk[3])};
    merged_away[k] = true;
  }
  for (size_t k = 0; k < all_leaves.size(); ++k) {
    if (merged_away[k]) continue;
    auto paras = _page_lines_to_paragraphs(_join_row_pieces(buckets[k], 0.6, page_words), joined_leaves[k], s.dpi);
    if (paras.empty() && k < leaves.size()) s.empty_leaves.push_back(leaves[k]);
    else add_paras(s, paras);
  }
}

}  // namespace orvanta::pagemind::pipeline
