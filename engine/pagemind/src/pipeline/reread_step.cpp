// Stage 4, the page read again: every region the page's one whole-page pass
// may have read worse than a picture of its own would, asked for by the step
// that knows it, read in as few Tesseract runs as the pictures fit, and each
// fresh reading weighed against the page's words under the arbiter. The
// tables are filled again from the words that stand.
#include <algorithm>

#include "grids/page_image.hpp"
#include "lines/side_reread.hpp"
#include "orvanta/layout/text.hpp"
#include "pipeline/page_state.hpp"
#include "reread/reread.hpp"
#include "tables/cell_reread.hpp"
#include "tables/table_fill.hpp"
#include "tesseract/cyrillic_reread.hpp"
#include "tesseract/latin_reread.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/slashed_label.hpp"
#include "tesseract/stroke_rules.hpp"
#include "tesseract/word_blanks.hpp"

namespace orvanta::pagemind::pipeline {

namespace {

bool overlaps(const cv::Rect& a, const cv::Rect& b) { return (a & b).area() > 0; }

// The requests of a page: a region is read once, by the first step that asks
// for it (a table's cells before a block around them, a block before the
// words in it). A word in the look-alike letters of the other script is
// read on its own even within a cell or an unsure line read again: the
// region's verdict comes first and the word's after it. Unread ink beside a
// line read again is read on its own where no other request for unread ink
// shares it (`alone`), in a stack of its own, so that reading it changes no
// region read before.
class Asks {
 public:
  // Adds `r` unless its region overlaps one asked before; its index, or -1.
  int add(RereadRequest r, bool alone = false) {
    if (r.picture.empty() || r.region.empty()) return -1;
    const bool word =
        r.kind == RereadKind::lookalike || r.kind == RereadKind::latin_line || r.kind == RereadKind::script_word;
    const auto beside_line = [&](const RereadRequest& q) {
      return alone && r.kind == RereadKind::unread && _unread_beside_line(q, r.region);
    };
    for (const RereadRequest& q : requests_) {
      if (!overlaps(q.region, r.region) || (word && (q.kind == RereadKind::unsure_line || q.kind == RereadKind::cell)))
        continue;
      if (!beside_line(q)) return -1;
      r.own_stack = true;
    }
    requests_.push_back(std::move(r));
    return static_cast<int>(requests_.size()) - 1;
  }
  const std::vector<RereadRequest>& requests() const { return requests_; }

 private:
  std::vector<RereadRequest> requests_;
};

struct GridAsk {
  GridCells cells;
  std::vector<CellAsk> asks;
  std::vector<int> at;  // each ask's request
};

}  // namespace

void reread_regions(PageState& s) {
  const bool hybrid = s.hybrid_tess_lines && s.hybrid_tess_words;
  if (!(hybrid || (s.tess_lines && s.tess_word_tuples))) {
    refill_tables(s);
    return;
  }
  TessLinesWords page = hybrid ? TessLinesWords{*s.hybrid_tess_lines, *s.hybrid_tess_words}
                               : TessLinesWords{*s.tess_lines, *s.tess_word_tuples};
  const std::vector<TessWord>& floor = page.second;
  const std::string lang = reread_lang(floor, s.lang);
  const cv::Mat& grey = s.raster.grey;
  const cv::Mat cleaned = detail::to_gray8(s.image);
  std::vector<BoxF> claimed = to_boxf(s.table_regions);
  claimed.insert(claimed.end(), s.figures.begin(), s.figures.end());

  Asks asks;
  // The cells of the drawn tables.
  std::vector<GridAsk> grids(s.table_plans.size());
  const std::vector<FillItem> items = fill_items(floor);
  for (size_t t = 0; t < s.table_plans.size(); ++t) {
    const TablePlan& p = s.table_plans[t];
    GridAsk& g = grids[t];
    g.cells = fill_grid_cells(p.grid, items).value_or(
        GridCells(p.grid.row_edges.size() - 1, std::vector<GridCell>(p.grid.col_edges.size() - 1)));
    _settle_by_ink(g.cells, p.grid, s.mask, s.char_h, s.dpi, p.open_cols, p.rules);
    g.asks = _cell_asks(g.cells, p.grid, s.mask, s.char_h, s.dpi, p.open_cols, grey, p.rules);
    for (RereadRequest& r : _cell_requests(g.asks, cleaned, s.char_h)) g.at.push_back(asks.add(std::move(r)));
  }
  // Blocks read across their neighbours or left unread at line ends, where
  // the page's own lines are laid out (the neural engines lay out theirs).
  std::vector<int> blocks;
  if (!s.use_onnx)
    for (RereadRequest& r : _block_requests(page, cleaned.size() == grey.size() ? cleaned : grey, s.mask, s.char_h,
                                            s.leaves, claimed))
      blocks.push_back(asks.add(std::move(r)));
  // Lines whose letters lost strokes to rules.
  const std::vector<StrokeAsk> strokes = _stroke_asks(floor, s.floor_rules, grey);
  std::vector<int> stroke_at;
  for (const StrokeAsk& a : strokes) stroke_at.push_back(asks.add(a.request));
  // What the cleaned page may read better: unsure lines, and (below) ink
  // read as nothing. A page its preparation left as it was has nothing to
  // add; one whose cleaned page was read whole beside the floor has had it.
  const bool cleaned_differs = !s.cleaned_read && s.do_preprocess && grey.size() == cleaned.size() &&
                               cv::norm(grey, cleaned, cv::NORM_INF) > 0;
  std::vector<int> unsure_at, unread_at;
  if (cleaned_differs)
    for (RereadRequest& r : _unsure_line_requests(page, cleaned, claimed)) unsure_at.push_back(asks.add(std::move(r)));
  // Words in the look-alike letters of the other script.
  const std::vector<RereadRequest> lookalikes = _lookalike_requests(floor, grey, lang);
  std::vector<int> lookalike_at;
  for (const RereadRequest& r : lookalikes) lookalike_at.push_back(asks.add(r));
  const std::vector<LatinLineAsk> latin = _latin_line_asks(floor, grey, lang);
  std::vector<int> latin_at;
  for (const LatinLineAsk& a : latin) latin_at.push_back(asks.add(a.request));
  if (!s.cleaned_read) {
    std::vector<RereadRequest> unread =
        _unread_ink_requests(floor, s.mask, cleaned, s.char_h, s.leaves, to_boxf(s.table_regions), s.figures);
    // Where a row of unread ink and a line's end with marks beside it ask
    // for the same ink, the first of them not refused reads it, as it did
    // before: the line's end word read with the marks gives Tesseract their
    // size.
    std::vector<bool> alone(unread.size(), true);
    for (size_t i = 0; i < unread.size(); ++i)
      for (size_t j = i + 1; j < unread.size(); ++j)
        if (overlaps(unread[i].region, unread[j].region)) alone[i] = alone[j] = false;
    for (size_t i = 0; i < unread.size(); ++i) unread_at.push_back(asks.add(std::move(unread[i]), alone[i]));
  }
  // Words whose script is in doubt, read in English letters in runs of
  // their own: asked last, they take no region another step asks for. Their
  // reading in Russian letters is made below, only for the words whose
  // verdict it can change.
  const std::vector<ScriptAsk> scripts = _script_asks(floor, grey, lang, s.lang);
  std::vector<int> script_at;
  for (const ScriptAsk& a : scripts) script_at.push_back(asks.add(a.other));

  if (asks.requests().empty()) {
    refill_tables(s);
    return;
  }
  // The words in doubt are read in Russian letters in the same run as the
  // rest where the page reads anything else in its language, each where its
  // English reading stands: which of them the verdicts need shows only once
  // the English readings are in, and a run of their own would cost a
  // start-up and a load of the models more. Where nothing else is read in
  // the page's language, they are read after, and only if a verdict needs
  // them. Their pictures are scaled as the rest are.
  std::vector<RereadRequest> requests = asks.requests();
  const bool own_rides = std::any_of(requests.begin(), requests.end(),
                                     [&](const RereadRequest& r) { return r.lang.empty() || r.lang == lang; });
  double largest = 1.0;
  for (const RereadRequest& r : requests) largest = std::max(largest, std::clamp(r.scale, 1.0, 4.0));
  std::vector<int> own_at(scripts.size(), -1);
  auto add_own = [&](std::vector<RereadRequest>& to) {
    for (size_t k = 0; k < scripts.size(); ++k)
      if (script_at[k] >= 0) {
        own_at[k] = static_cast<int>(to.size());
        to.push_back(scripts[k].own);
        to.back().scale = largest;
      }
  };
  if (own_rides) add_own(requests);
  const auto fresh = read_requests(requests, lang, s.told_dpi);
  auto fresh_of = [&](int at) -> const std::optional<std::vector<TessWord>>& {
    static const std::optional<std::vector<TessWord>> none;
    return at < 0 ? none : fresh[static_cast<size_t>(at)];
  };

  std::vector<RegionWords> verdicts;
  for (size_t t = 0; t < grids.size(); ++t) {
    GridAsk& g = grids[t];
    if (g.asks.empty()) continue;
    std::vector<CellAsk> asked;
    std::vector<std::optional<std::vector<TessWord>>> read;
    for (size_t i = 0; i < g.asks.size(); ++i)
      if (g.at[i] >= 0) asked.push_back(g.asks[i]), read.push_back(fresh_of(g.at[i]));
    for (RegionWords& v : _cell_verdicts(g.cells, asked, read, floor, s.mask, s.char_h, grey))
      verdicts.push_back(std::move(v));
  }
  for (const int at : blocks)
    if (const auto& f = fresh_of(at)) {
      const cv::Rect& region = requests[static_cast<size_t>(at)].region;
      if (auto words = _block_verdict(_words_in(floor, region), *f)) verdicts.push_back({region, std::move(*words), true});
    }
  for (size_t k = 0; k < strokes.size(); ++k)
    if (const auto& f = fresh_of(stroke_at[k]))
      if (auto v = _stroke_verdict(strokes[k], floor, *f)) {
        v->words = _guarded_words(_words_in(floor, v->region), std::move(v->words), false);
        verdicts.push_back(std::move(*v));
      }
  for (const int at : unsure_at)
    if (const auto& f = fresh_of(at)) {
      const cv::Rect& region = requests[static_cast<size_t>(at)].region;
      if (auto words = _unsure_line_verdict(_words_in(floor, region), *f)) verdicts.push_back({region, *words});
    }
  for (size_t k = 0; k < lookalikes.size(); ++k) {
    const auto& f = fresh_of(lookalike_at[k]);
    const std::vector<TessWord> here = _words_in(floor, lookalikes[k].region);
    if (!f || here.size() != 1) continue;
    if (auto w = _lookalike_verdict(here.front(), *f))
      verdicts.push_back({lookalikes[k].region, _guarded_words(here, {*w}, false)});
  }
  {
    // A word whose cell or line was read again anew stands as that reading
    // has it.
    auto judged = [&](const TessWord& w) {
      return std::any_of(verdicts.begin(), verdicts.end(),
                         [&](const RegionWords& v) { return !_words_in({w}, v.region).empty(); });
    };
    // The Russian readings count where an English one leaves a word in
    // question; then every word's does, as one reading of them all.
    bool own_needed = false;
    for (size_t k = 0; k < scripts.size() && !own_needed; ++k) {
      const auto& other = fresh_of(script_at[k]);
      const TessWord& w = floor[scripts[k].word];
      own_needed = other && !judged(w) && _script_own_needed(scripts[k], w, *other);
    }
    std::vector<std::optional<std::vector<TessWord>>> own_after;
    if (own_needed && !own_rides) {
      std::vector<RereadRequest> own_requests;
      add_own(own_requests);
      own_after = read_requests(own_requests, lang, s.told_dpi);
    }
    auto own_of = [&](int at) -> const std::optional<std::vector<TessWord>>& {
      return own_rides ? fresh_of(at) : own_after[static_cast<size_t>(at)];
    };
    static const std::vector<TessWord> unread;
    for (size_t k = 0; k < scripts.size(); ++k) {
      const auto& other = fresh_of(script_at[k]);
      const TessWord& w = floor[scripts[k].word];
      if (!other || judged(w)) continue;
      const std::vector<TessWord>* own = &unread;
      if (own_needed && own_at[k] >= 0) {
        const auto& o = own_of(own_at[k]);
        if (!o) continue;
        own = &*o;
      } else if (_script_own_needed(scripts[k], w, *other)) {
        continue;
      }
      if (auto v = _script_verdict(scripts[k], w, *own, *other)) verdicts.push_back({scripts[k].other.region, {*v}});
    }
  }
  for (size_t k = 0; k < latin.size(); ++k)
    if (const auto& f = fresh_of(latin_at[k]))
      for (RegionWords& v : _latin_line_verdicts(latin[k], floor, *f)) {
        v.words = _guarded_words(_words_in(floor, v.region), std::move(v.words), false);
        verdicts.push_back(std::move(v));
      }
  for (const int at : unread_at)
    if (const auto& f = fresh_of(at)) {
      const cv::Rect& region = requests[static_cast<size_t>(at)].region;
      const std::vector<TessWord> here = _words_in(floor, region);
      std::vector<TessWord> words = _unread_ink_verdict(here, *f);
      if (words.size() > here.size()) verdicts.push_back({region, std::move(words)});
    }

  if (!verdicts.empty()) {
    page = _splice_regions(page, verdicts);
    // The fresh readings come back as the page's pass did before it was
    // cleared of a word read across the blank after a point ("д.2") and of a
    // tax label's slash: they are cleared the same way.
    _split_words_at_blanks(page.first, page.second, s.image);
    _mend_slashed_tax_label(page.first, page.second, s.image);
    if (hybrid) {
      s.hybrid_tess_lines = page.first;
      s.hybrid_tess_words = page.second;
    } else {
      s.tess_lines = page.first;
      s.tess_word_tuples = page.second;
    }
    if (s.tess_res) *s.tess_res = std::move(page);
    if (hybrid) rebuild_hybrid_fill(s);
  }
  refill_tables(s);
}

}  // namespace orvanta::pagemind::pipeline
