// Stage 4, tables: the detected tables filled with the page's own text, kept,
// flattened into phantom paragraphs or dropped; then tables from the page's
// own fallback grids, unclaimed bordered grids, a form's boxes of codes with
// their labels, and ruled rows.

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pipeline/page_state.hpp"
#include "reread/reread.hpp"
#include "tables/cell_reread.hpp"
#include "tables/table_fill.hpp"
#include "tables/lone_letter_case.hpp"
#include "tables/row_numbers.hpp"
#include "tables/cell_spans.hpp"
#include "tables/labelled_column.hpp"
#include "tables/table_fill.hpp"
#include "tables/table_vetoes.hpp"
#include "tesseract/word_rows.hpp"
#include "textlayer/gutter.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int WIDE_GRID_COLS = 10;
inline constexpr double GEO_MIN_FILL = 0.2;
}  // namespace detail

std::string _clean_grid_cell(const std::string& cell) {
  auto strip_front = [](const std::string& tok) {
    size_t i = 0;
    while (i < tok.size() && (tok[i] == '|' || tok[i] == '[')) ++i;
    return tok.substr(i);
  };
  auto only_marks = [](const std::string& tok) { return tok.find_first_not_of("|[") == std::string::npos; };
  std::string out;
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t nl = cell.find('\n', start);
    const std::string line = cell.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string joined;
    for (const std::string& tok : text::split_ws(line)) {
      if (only_marks(tok)) continue;
      if (!joined.empty()) joined += ' ';
      joined += strip_front(tok);
    }
    if (!first) out += '\n';
    out += joined;
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return text::strip(out);
}

namespace pipeline {

namespace {

std::optional<std::vector<FillItem>> fill_source(const PageState& s) {
  if (s.hybrid_fill) return fill_items(*s.hybrid_fill);
  if (s.use_onnx) {
    if (s.all_lines) return fill_items(*s.all_lines);
    return std::nullopt;
  }
  if (s.tess_word_tuples) return fill_items(*s.tess_word_tuples);
  return std::nullopt;
}

std::vector<double> as_doubles(const std::vector<int>& v) { return {v.begin(), v.end()}; }

std::vector<BoxF> item_boxes(const std::vector<FillItem>& items) {
  std::vector<BoxF> out;
  for (const FillItem& i : items)
    if (!i.text.empty()) out.push_back(i.box);
  return out;
}

// The rows of the grids that no rule draws, with the page's typed blanks in
// their cells; the page is searched for its blanks once, when first asked.
class BlankFill {
 public:
  explicit BlankFill(PageState& s) : s_(s) {}
  // The rows `refill` gives from `items` with the blanks inside `box` added,
  // where these fill the same rows as `filled` (the fill of the words
  // alone, which the table is judged by); nothing otherwise.
  template <class Refill>
  std::optional<TableRows> rows(const GridFill& filled, const std::vector<FillItem>& items, const BoxI& box,
                                Refill refill) {
    if (!strokes_) {
      const std::vector<TessWord>* words = underline_words(s_);
      strokes_ = words && s_.char_h > 0 ? _typed_blank_strokes(s_.page_color, s_.char_h, words, &page_underlines(s_))
                                        : std::vector<StrokeSegment>{};
    }
    std::optional<GridFill> blanked = refill(_with_typed_blanks(items, *strokes_, s_.char_h, box));
    if (!blanked || blanked->row_map != filled.row_map) return std::nullopt;
    return std::move(blanked->rows);
  }

 private:
  PageState& s_;
  std::optional<std::vector<StrokeSegment>> strokes_;
};

// Gives a kept table its grid and merged cells. A fill drops blank grid rows,
// so the spans are measured on the grid rows the kept rows stand for;
// without such a map (rows as the detector read them) rows are grid rows.
void set_grid(Table& t, const GridEdges& g, const std::optional<std::vector<int>>& row_map, const SpanInk& page) {
  if (row_map && row_map->size() == t.rows.size() && !t.rows.empty()) {
    place_table_on_grid(t, g, *row_map, page);
    return;
  }
  t.row_edges = as_doubles(g.row_edges);
  t.col_edges = as_doubles(g.col_edges);
  CellSpans spans = _table_cell_spans(page, g.row_edges, g.col_edges, t.rows);
  apply_span_joins(t.rows, spans);
  t.h_spans = std::move(spans.h_spans);
  t.v_spans = std::move(spans.v_spans);
}

// The page's Tesseract words (null when none) and the gutter of two text
// columns they show, for the running-text veto.
std::pair<const std::vector<TessWord>*, std::optional<double>> words_and_gutter(const PageState& s) {
  const std::vector<TessWord>* words = nullptr;
  if (s.hybrid_tess_words && !s.hybrid_tess_words->empty()) words = &*s.hybrid_tess_words;
  else if (s.tess_word_tuples && !s.tess_word_tuples->empty()) words = &*s.tess_word_tuples;
  std::optional<double> gutter = s.col_gutter;
  if (!gutter && words) gutter = _detect_text_gutter(_tess_words_to_rows(*words), s.page_width);
  return {words, gutter};
}

// The height of the tallest word with a letter or digit among the page's
// Tesseract words centred in `box`: no stem of their letters is taller. A
// rule read as "|" is no such word.
double tallest_word(const std::vector<TessWord>& words, const BoxI& box) {
  double h = 0.0;
  for (const TessWord& w : words) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    if (box[0] <= cx && cx <= box[2] && box[1] <= cy && cy <= box[3] && text::count_alnum(w.text) > 0)
      h = std::max(h, double(w.box[3] - w.box[1]));
  }
  return h;
}

// Whether the box lies in one of the frames (nine tenths of it inside).
bool in_frame(const std::vector<BoxI>& frames, const BoxI& b) {
  const double area = std::max(1.0, double(b[2] - b[0]) * (b[3] - b[1]));
  return std::any_of(frames.begin(), frames.end(), [&](const BoxI& f) {
    const double w = std::min(b[2], f[2]) - std::max(b[0], f[0]), h = std::min(b[3], f[3]) - std::max(b[1], f[1]);
    return w > 0 && h > 0 && w * h >= 0.9 * area;
  });
}

// The straight ink of the box along one axis, at least `len` pixels long (an
// empty image for a box too small to judge).
cv::Mat straight_ink(const cv::Mat& page_color, const BoxI& box, bool horiz, double share) {
  const cv::Rect r = cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1]) &
                     cv::Rect(0, 0, page_color.cols, page_color.rows);
  if (r.width < 20 || r.height < 10) return {};
  cv::Mat grey = detail::to_gray8(page_color(r)), ink, runs;
  cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 10);
  const int len = std::max(15, static_cast<int>(share * (horiz ? r.width : r.height)));
  cv::morphologyEx(ink, runs, cv::MORPH_OPEN, horiz ? detail::rect_kernel(len, 1) : detail::rect_kernel(1, len));
  return runs;
}

// Whether a rule runs across the box between its rows: straight horizontal
// ink at least half the box wide, clear of its top and bottom edges.
bool rows_ruled(const cv::Mat& page_color, const BoxI& box) {
  const cv::Mat runs = straight_ink(page_color, box, true, 0.5);
  if (runs.empty()) return false;
  const int margin = runs.rows / 10;
  return cv::countNonZero(runs.rowRange(margin, runs.rows - margin)) > 0;
}

// Panes hold lines: a box this many of its tallest words high at least.
constexpr double PANE_MIN_LINES = 2.5;

// Whether a drawn rule runs down the box from top to bottom, clear of its
// sides: the rule between two panes of lines.
bool divided_by_rule(const cv::Mat& page_color, const BoxI& box) {
  const cv::Mat runs = straight_ink(page_color, box, false, 0.8);
  if (runs.empty()) return false;
  const int side = runs.cols / 20;
  return cv::countNonZero(runs.colRange(side, runs.cols - side)) > 0;
}

// The fill of a grid. On a grid drawn on the page, a cell whose ink is a lone
// dash reads "-" (a lone "1" of a column of numbers "1", a percent sign set
// close gets its blank) and a lone letter takes the case its ink shows; the
// cells
// that read worse than their crops would are read again with the page's
// other regions (`reread_regions`), and the grid filled again after.
// `rules` is the grid's rules as the page shows them drawn (_grid_as_drawn),
// found once by the caller for every fill of the grid.
std::optional<GridFill> fill_grid(const PageState& s, const GridEdges& grid, const std::vector<FillItem>& items,
                                  bool drawn, const GridAsDrawn& rules, bool keep_empty_rows = false,
                                  const std::vector<int>& open_cols = {}) {
  std::optional<GridCells> cells = fill_grid_cells(grid, items);
  if (drawn && cells) {
    _settle_by_ink(*cells, grid, s.mask, s.char_h, s.dpi, open_cols, rules);
    settle_lone_letter_case(*cells, grid, s.mask, s.dpi);
    _number_rows(*cells, grid, s.mask, s.char_h, s.dpi, s.page_color);
  }
  if (!cells) return std::nullopt;
  return kept_rows(*cells, keep_empty_rows);
}

// Fills a table of the page again from `items`: its rows, blanks and merged
// cells as its plan makes them. A fill that places nothing leaves the table
// as it was.
void refill(PageState& s, const TablePlan& p, const std::vector<FillItem>& items, BlankFill& blank_fill) {
  auto fill = [&](const std::vector<FillItem>& from) {
    return fill_grid(s, p.grid, from, p.drawn, p.rules, p.keep_empty_rows, p.open_cols);
  };
  auto filled = fill(items);
  if (!filled || filled->rows.empty()) return;
  TableRows rows = filled->rows;
  if (p.clean_cells)
    for (auto& row : rows)
      for (auto& cell : row) cell = _clean_grid_cell(cell);
  if (p.blanks)
    if (auto with_blanks = blank_fill.rows(*filled, items, p.box, fill)) rows = std::move(*with_blanks);
  Table& t = *p.table;
  t.rows = std::move(rows);
  set_grid(t, p.grid, filled->row_map, span_ink(s));
  if (p.labels) {
    // No rule parts the labels from one another: their column merges no
    // cells, and none with the box beside it.
    t.unruled_cols = std::vector<int>{0};
    if (t.h_spans) std::erase_if(*t.h_spans, [](const Span& sp) { return sp[1] == 0; });
    if (t.v_spans) std::erase_if(*t.v_spans, [](const Span& sp) { return sp[0] == 0; });
  }
}

// The page's region a table filled from the page's words claims. Its cells
// took the words within its grid's outer edges; the detector's box reaches a
// little past them, and what stands in that margin (a photo's sloping line
// of text above a borderless table's first row or under its last) is in no
// cell. The box is claimed whole unless the margin holds a sure word of the
// page's pass, which must not be lost: then the grid's extent alone.
BoxI claimed_by_fill(const BoxI& box, const GridEdges& grid, const std::optional<std::vector<TessWord>>& words) {
  const BoxI extent{grid.col_edges.front(), grid.row_edges.front(), grid.col_edges.back(), grid.row_edges.back()};
  if (!words) return box;
  auto within = [](const BoxI& b, double x, double y) { return b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3]; };
  for (const TessWord& w : *words) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    if (_sure_word(w) && within(box, cx, cy) && !within(extent, cx, cy)) return extent;
  }
  return box;
}

}  // namespace

void assemble_tables(PageState& s) {
  s.stage(STAGE_ASSEMBLE);
  s.elements.clear();
  s.table_regions.clear();
  s.real_boxes.clear();
  s.phantoms.clear();
  s.table_plans.clear();
  s.underlines_found = false;

  const double phantom_pt = _font_pt_from_px(s.char_h, s.dpi);
  auto emit_phantom = [&](const std::string& text, const BoxI& box) {
    // On the Tesseract engine the page's own lines inside a phantom are laid
    // out as the rest of the page's text, each at its place, with the blanks
    // of a form among them; one paragraph of the flattened rows across the
    // box would lose their places and the blanks.
    if (!s.use_onnx && s.tess_lines) {
      const std::vector<BoxF> one{to_boxf(box)};
      for (const TessLine& l : *s.tess_lines)
        if (_point_in_boxes((l.bbox[0] + l.bbox[2]) / 2.0, (l.bbox[1] + l.bbox[3]) / 2.0, one)) return;
    }
    auto p = std::make_shared<Paragraph>();
    p->text = text;
    p->font_pt = phantom_pt;
    p->align = "left";
    p->top = box[1];
    p->left = box[0];
    p->right = box[2];
    p->bottom = box[3];
    s.elements.emplace_back(p);
    s.table_regions.push_back(box);
    s.phantoms.emplace_back(p, box);
  };
  const std::optional<std::vector<FillItem>> fill_lines = fill_source(s);
  BlankFill blank_fill(s);
  // The page's Tesseract words and the gutter of two text columns they show,
  // for the running-text veto.
  const auto [page_words, text_gutter] = words_and_gutter(s);

  auto on_strong_grid = [&](const BoxI& b) {
    const double area = std::max(1.0, double(b[2] - b[0]) * (b[3] - b[1]));
    return std::any_of(s.strong_grids.begin(), s.strong_grids.end(), [&](const RuledGrid& g) {
      const double w = std::min(b[2], g.box[2]) - std::max(b[0], g.box[0]);
      const double h = std::min(b[3], g.box[3]) - std::max(b[1], g.box[1]);
      return w > 0 && h > 0 && w * h >= 0.5 * area;
    });
  };
  const size_t n = std::min({s.tables.size(), s.tboxes.size(), s.grids.size()});
  for (size_t i = 0; i < n; ++i) {
    TablePtr tbl = s.tables[i];
    const BoxI box = s.tboxes[i];
    std::optional<GridEdges> grid = s.grids[i];
    const bool wide_grid = grid && static_cast<int>(grid->col_edges.size()) - 1 >= detail::WIDE_GRID_COLS &&
                           !switch_set("ORVANTA_NOWIDEGRID");
    if (!tbl->rows.empty() && !wide_grid && _is_degenerate_table(*tbl)) {
      const std::string text = _flatten_phantom(*tbl);
      if (!text.empty()) emit_phantom(text, box);
      continue;
    }
    const bool geo_tbl = tbl->rows.empty();
    std::optional<std::vector<int>> row_map;
    std::optional<TableRows> with_blanks;
    bool ruled = false;
    GridAsDrawn rules;
    if (fill_lines && grid) {
      ruled = on_strong_grid(box) || _grid_is_drawn(s.mask, *grid);
      // A row edge that no rule draws may run through a photo's sloping line.
      if (!ruled) _join_rows_through_lines(*grid, *fill_lines);
      else _draw_row_rules(s.mask, _add_faint_row_rules(*grid, s.page_color, item_boxes(*fill_lines), s.char_h));
      if (ruled) rules = _grid_as_drawn(s.page_color, *grid);
      auto filled = fill_grid(s, *grid, *fill_lines, ruled, rules);
      // The cells with their blanks, where these fill the same rows: the
      // table is judged by its words, as before its blanks were seen (a
      // form's lines of labels and blanks are no table).
      if (!ruled && filled && !filled->rows.empty())
        with_blanks = blank_fill.rows(*filled, *fill_lines, box, [&](const std::vector<FillItem>& items) {
          return fill_grid(s, *grid, items, ruled, rules);
        });
      if (filled && !filled->rows.empty()) {
        auto t = std::make_shared<Table>();
        t->rows = std::move(filled->rows);
        row_map = std::move(filled->row_map);
        t->top = tbl->top;
        t->bbox = tbl->bbox;
        tbl = t;
      }
    }
    if (geo_tbl && tbl->rows.empty()) continue;
    // A drawn grid under the table vouches for it; one elsewhere on the page
    // (another table, or the edges of a photographed sheet) does not.
    const bool vetoable = !on_strong_grid(box) && !switch_set("ORVANTA_NOPROSEVETO");
    if (vetoable && _is_prose_split_table(*tbl)) continue;
    if (vetoable && page_words &&
        _is_running_text_table(*tbl, box, text_gutter, *page_words, grid ? grid->col_edges : std::vector<int>{}) &&
        !_table_has_drawn_grid(s.page_color, to_boxf(box), tbl->n_cols(), tallest_word(*page_words, box)))
      continue;
    if (geo_tbl) {
      const int tot = std::max(tbl->n_rows() * tbl->n_cols(), 1);
      int fill = 0;
      for (const auto& row : tbl->rows)
        for (const auto& cell : row)
          if (!text::strip(cell).empty()) ++fill;
      if (double(fill) / tot < detail::GEO_MIN_FILL) continue;
    }
    if (_is_degenerate_table(*tbl, geo_tbl)) {
      if (!geo_tbl || wide_grid) continue;
      const std::string text = _flatten_phantom(*tbl);
      if (!text.empty()) emit_phantom(text, box);
      continue;
    }
    // Lines of text in a frame (a form's header block, its status box beside
    // it behind a rule) or in panes that a rule divides (the halves of a
    // signature block) stand side by side and line up like cells, but no rule
    // divides their rows: they stay lines.
    const bool panes = in_frame(s.frames, box) ||
                       (page_words && box[3] - box[1] >= PANE_MIN_LINES * tallest_word(*page_words, box) &&
                        divided_by_rule(s.page_color, box));
    if (panes && !rows_ruled(s.page_color, box)) continue;
    const bool drawn = _table_has_drawn_grid(s.page_color, to_boxf(box), tbl->n_cols());
    if (with_blanks) tbl->rows = std::move(*with_blanks);
    if (grid) set_grid(*tbl, *grid, row_map, span_ink(s));
    if (tbl->n_rows() == 0) continue;
    tbl->borderless = !drawn;
    s.elements.emplace_back(tbl);
    s.table_regions.push_back(row_map ? claimed_by_fill(box, *grid, s.tess_word_tuples) : box);
    s.real_boxes.push_back(box);
    if (row_map)
      s.table_plans.push_back(
          {tbl, *grid, box, ruled, false, {}, !ruled, false, false, ruled ? rules : _grid_as_drawn(s.page_color, *grid)});
  }
}

const SpanInk& span_ink(PageState& s) {
  if (!s.span_ink) s.span_ink.emplace(s.raster);
  return *s.span_ink;
}

void add_grid_tables(PageState& s) {
  s.fb_boxes.clear();
  const std::optional<std::vector<FillItem>> fb_lines = fill_source(s);
  if (!fb_lines || fb_lines->empty()) return;
  BlankFill blank_fill(s);

  struct Candidate {
    GridEdges grid;
    BoxI box;
    bool bord, wavy, drawn;
    // The first column holds labels printed beside a ruled box, unruled.
    bool labels = false;
  };
  // Grids that no drawn rule makes meet the running-text veto too.
  const auto [page_words, text_gutter] = words_and_gutter(s);

  // The boxes of the tables accepted so far: a grid whose centre lies in one
  // of them, or that covers half of one, reads a region already stored.
  std::vector<BoxI> accepted = s.real_boxes;
  auto claimed = [&](const BoxI& b) {
    if (_point_in_boxes((b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0, to_boxf(accepted))) return true;
    return std::any_of(accepted.begin(), accepted.end(), [&](const BoxI& a) { return _same_region(a, b); });
  };
  const std::vector<BoxF> fb_boxes = item_boxes(*fb_lines);
  auto offer = [&](Candidate c) {
    if (c.drawn) _draw_row_rules(s.mask, _add_faint_row_rules(c.grid, s.page_color, fb_boxes, s.char_h));
    const std::vector<int> open_cols = c.labels ? std::vector<int>{0} : std::vector<int>{};
    const GridAsDrawn rules = c.drawn ? _grid_as_drawn(s.page_color, c.grid) : GridAsDrawn{};
    auto filled = fill_grid(s, c.grid, *fb_lines, c.drawn, rules, c.drawn, open_cols);
    if (!filled || filled->rows.empty()) return;
    std::optional<TableRows> with_blanks;
    if (!c.drawn && !c.bord)
      with_blanks = blank_fill.rows(*filled, *fb_lines, c.box, [&](const std::vector<FillItem>& items) {
        return fill_grid(s, c.grid, items, c.drawn, rules, c.drawn, open_cols);
      });
    std::optional<TableRows> rows = std::move(filled->rows);
    if (c.drawn)
      for (auto& row : *rows)
        for (auto& cell : row) cell = _clean_grid_cell(cell);
    auto tbl = std::make_shared<Table>();
    tbl->rows = std::move(*rows);
    tbl->top = c.box[1];
    tbl->bbox = c.box;
    if (_is_degenerate_table(*tbl, c.wavy || c.drawn, c.drawn, c.drawn && !c.bord)) return;
    if (!c.drawn && !c.bord && page_words && !switch_set("ORVANTA_NOPROSEVETO") &&
        _is_running_text_table(*tbl, c.box, text_gutter, *page_words, c.grid.col_edges))
      return;
    if (with_blanks) tbl->rows = std::move(*with_blanks);
    set_grid(*tbl, c.grid, filled->row_map, span_ink(s));
    if (c.labels) {
      // No rule parts the labels from one another: their column merges no
      // cells, and none with the box beside it.
      tbl->unruled_cols = std::vector<int>{0};
      if (tbl->h_spans) std::erase_if(*tbl->h_spans, [](const Span& sp) { return sp[1] == 0; });
      if (tbl->v_spans) std::erase_if(*tbl->v_spans, [](const Span& sp) { return sp[0] == 0; });
    }
    s.elements.emplace_back(tbl);
    s.table_plans.push_back({tbl, c.grid, c.box, c.drawn, c.drawn, open_cols, !c.drawn && !c.bord, c.drawn, c.labels,
                             c.drawn ? rules : _grid_as_drawn(s.page_color, c.grid)});
    s.table_regions.push_back(c.box);
    s.fb_boxes.push_back(c.box);
    accepted.push_back(c.box);
    if (c.bord) s.real_boxes.push_back(c.box);
    for (const auto& [ph, pbox] : s.phantoms) {
      const double pcx = (pbox[0] + pbox[2]) / 2.0, pcy = (pbox[1] + pbox[3]) / 2.0;
      if (c.box[0] <= pcx && pcx <= c.box[2] && c.box[1] <= pcy && pcy <= c.box[3]) {
        std::erase_if(s.elements, [&](const Element& e) { return element_as<Paragraph>(e) == ph; });
      }
    }
  };

  if (!switch_set("ORVANTA_NOGRIDFB")) {
    // Where a bordered grid of the page reads the same table with more
    // columns (the fallback takes only upright strokes, and a photo leans
    // them) or as many columns and more rows (a hairline between two rows
    // it does not see), the bordered grid gives the table.
    auto richer_grid = [&](const RuledGrid& g) {
      return std::any_of(s.strong_grids.begin(), s.strong_grids.end(), [&](const RuledGrid& b) {
        const size_t bc = b.edges.col_edges.size(), gc = g.edges.col_edges.size();
        return _same_region(b.box, g.box) &&
               (bc > gc || (bc == gc && b.edges.row_edges.size() > g.edges.row_edges.size()));
      });
    };
    for (const RuledGrid& g : _detect_grid_fallback(s.raster, to_boxf(s.real_boxes)))
      if (!claimed(g.box) && !richer_grid(g)) offer({g.edges, g.box, false, false, true});
  }
  for (const RuledGrid& g : s.strong_grids)
    if (!claimed(g.box)) offer({g.edges, g.box, true, g.wavy, true});
  // A form's box of codes, one ruled column, with each code's label printed
  // left of it on its row: the labels make the table's first column.
  for (const GridEdges& col : s.ruled_columns)
    if (auto grid = _labelled_column_grid(col, *fb_lines)) {
      const BoxI box{grid->col_edges.front(), grid->row_edges.front(), grid->col_edges.back(),
                     grid->row_edges.back()};
      if (!claimed(box)) offer({*grid, box, true, false, true, true});
    }
  {
    std::vector<TessWord> words;
    if (s.hybrid_tess_words && !s.hybrid_tess_words->empty()) words = *s.hybrid_tess_words;
    else if (s.tess_word_tuples && !s.tess_word_tuples->empty()) words = *s.tess_word_tuples;
    else if (s.tess_res) words = s.tess_res->second;
    for (const RuledGrid& g : _detect_ruled_rows_grid(s.page_color, words, s.char_h))
      if (!claimed(g.box)) offer({g.edges, g.box, false, true, false});
  }
}

void refill_tables(PageState& s) {
  const std::optional<std::vector<FillItem>> items = fill_source(s);
  if (!items || s.table_plans.empty()) return;
  BlankFill blank_fill(s);
  for (const TablePlan& p : s.table_plans) refill(s, p, *items, blank_fill);
}

}  // namespace pipeline
}  // namespace orvanta::pagemind
