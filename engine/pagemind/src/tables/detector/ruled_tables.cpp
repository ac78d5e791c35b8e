// Ruled tables: long rules are opened out of the ink with line-shaped
// kernels; rules that touch form one table, whose lattice comes from the
// rules' positions and whose merged cells from rules missing between cells.
#include <algorithm>
#include <numeric>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind::tabdet {

namespace {

// One rule piece: its position across (y of a horizontal rule, x of a
// vertical one) and its extent along.
struct Rule {
  int pos = 0;
  int a = 0;
  int b = 0;
};

constexpr int RULE_MAX_THICK = 30;  // thicker "rules" are filled blocks (a slight tilt thickens)
constexpr int RULE_JOIN = 8;        // pieces this close across are one rule
constexpr int RULE_GAP = 12;        // ... when this close along
constexpr int OPEN_SIDE_MIN = 25;   // rules running on this far past the last cross rule: an open side

std::vector<Rule> rule_pieces(const std::vector<MaskComponent>& pieces, bool horizontal, int min_len) {
  std::vector<Rule> out;
  for (const MaskComponent& p : pieces) {
    const int len = horizontal ? p.w : p.h, thick = horizontal ? p.h : p.w;
    if (len < min_len || thick > RULE_MAX_THICK) continue;
    if (horizontal) {
      out.push_back({static_cast<int>(p.cy), p.x, p.x + p.w});
    } else {
      out.push_back({static_cast<int>(p.cx), p.y, p.y + p.h});
    }
  }
  return out;
}

// Pieces at about the same position that continue one another (gaps of a
// few pixels) become one rule; pieces at one position far apart stay apart.
std::vector<Rule> join_rules(std::vector<Rule> pieces) {
  std::sort(pieces.begin(), pieces.end(), [](const Rule& l, const Rule& r) { return l.pos < r.pos; });
  std::vector<std::vector<Rule>> lines;
  std::vector<double> line_pos;
  for (const auto& p : pieces) {
    if (lines.empty() || p.pos - line_pos.back() > RULE_JOIN) {
      lines.emplace_back();
      line_pos.push_back(p.pos);
    }
    auto& l = lines.back();
    line_pos.back() = (line_pos.back() * static_cast<double>(l.size()) + p.pos) / static_cast<double>(l.size() + 1);
    l.push_back(p);
  }
  std::vector<Rule> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto& l = lines[i];
    std::sort(l.begin(), l.end(), [](const Rule& a, const Rule& b) { return a.a < b.a; });
    const int pos = static_cast<int>(line_pos[i]);
    Rule cur{pos, l.front().a, l.front().b};
    for (size_t k = 1; k < l.size(); ++k) {
      if (l[k].a - cur.b <= RULE_GAP) {
        cur.b = std::max(cur.b, l[k].b);
      } else {
        out.push_back(cur);
        cur = Rule{pos, l[k].a, l[k].b};
      }
    }
    out.push_back(cur);
  }
  return out;
}

// Distinct positions of the rules, ascending.
std::vector<int> rule_positions(std::vector<Rule> rules) {
  std::sort(rules.begin(), rules.end(), [](const Rule& l, const Rule& r) { return l.pos < r.pos; });
  std::vector<int> out;
  for (const auto& r : rules) {
    if (out.empty() || r.pos - out.back() > RULE_JOIN) out.push_back(r.pos);
  }
  return out;
}

// Share of the stretch along which the rule mask holds ink within +-4 px.
double rule_cover(const cv::Mat& mask, bool vertical, int at, int from, int to) {
  const int inset = std::min(6, std::max(0, (to - from) / 4));
  from += inset, to -= inset;
  const int across = vertical ? mask.cols : mask.rows;
  const int along = vertical ? mask.rows : mask.cols;
  const int b0 = std::max(0, at - 4), b1 = std::min(across, at + 5);
  const int s0 = std::max(0, from), s1 = std::min(along, to);
  if (b1 <= b0 || s1 <= s0) return 0.0;
  int hit = 0;
  for (int s = s0; s < s1; ++s) {
    for (int b = b0; b < b1; ++b) {
      if ((vertical ? mask.at<uchar>(s, b) : mask.at<uchar>(b, s)) != 0) {
        ++hit;
        break;
      }
    }
  }
  return static_cast<double>(hit) / (s1 - s0);
}

int find_root(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

// Adds the outer side where no rule stands (tables open at a side); the ends
// of tilted rules stick out a little past the rules that cross them.
void close_frame(std::vector<int>& v, int lo, int hi) {
  if (v.empty() || v.front() - lo > OPEN_SIDE_MIN) v.insert(v.begin(), lo);
  if (hi - v.back() > OPEN_SIDE_MIN) v.push_back(hi);
}

// Whether the middle of a rule piece lies in the box (3 px of slack).
bool centre_inside(const Rule& r, bool horizontal, const cv::Rect& box) {
  const int cx = horizontal ? (r.a + r.b) / 2 : r.pos, cy = horizontal ? r.pos : (r.a + r.b) / 2;
  return box.x - 3 <= cx && cx <= box.x + box.width + 3 && box.y - 3 <= cy && cy <= box.y + box.height + 3;
}

std::optional<DetTable> table_in_region(const PageMasks& m, const cv::Rect& region,
                                        const std::vector<Rule>& all_h, const std::vector<Rule>& all_v) {
  std::vector<Rule> hp, vp;
  for (const auto& r : all_h) if (centre_inside(r, true, region)) hp.push_back(r);
  for (const auto& r : all_v) if (centre_inside(r, false, region)) vp.push_back(r);
  auto hs = join_rules(hp), vs = join_rules(vp);
  auto meet = [](const Rule& h, const Rule& v) {
    return h.a - 6 <= v.pos && v.pos <= h.b + 6 && v.a - 6 <= h.pos && h.pos <= v.b + 6;
  };
  // A rule of the table meets a rule across it; a tall letter's stem or an
  // underline inside a cell meets none and is no rule of the grid.
  auto keep_meeting = [&](std::vector<Rule>& keep, const std::vector<Rule>& across, bool horizontal) {
    keep.erase(std::remove_if(keep.begin(), keep.end(),
                              [&](const Rule& r) {
                                return std::none_of(across.begin(), across.end(), [&](const Rule& o) {
                                  return horizontal ? meet(r, o) : meet(o, r);
                                });
                              }),
               keep.end());
  };
  keep_meeting(hs, vs, true);
  keep_meeting(vs, hs, false);
  if (hs.size() < 2 || vs.size() < 2) return std::nullopt;
  int crossings = 0;
  for (const auto& h : hs) {
    for (const auto& v : vs) crossings += meet(h, v) ? 1 : 0;
  }
  if (crossings < 4) return std::nullopt;

  DetTable t;
  t.ruled = true;
  t.ys = rule_positions(hs);
  t.xs = rule_positions(vs);
  if (t.ys.size() < 2 || t.xs.size() < 2) return std::nullopt;
  // An open side ends where the rules across it end.
  int x_lo = hs.front().a, x_hi = hs.front().b, y_lo = vs.front().a, y_hi = vs.front().b;
  for (const auto& h : hs) x_lo = std::min(x_lo, h.a), x_hi = std::max(x_hi, h.b);
  for (const auto& v : vs) y_lo = std::min(y_lo, v.a), y_hi = std::max(y_hi, v.b);
  close_frame(t.ys, y_lo, y_hi - 1);
  close_frame(t.xs, x_lo, x_hi - 1);
  const int nrow = static_cast<int>(t.ys.size()) - 1, ncol = static_cast<int>(t.xs.size()) - 1;
  if (nrow < 2 || ncol < 2) return std::nullopt;

  // Cells with no rule between them are one merged cell.
  std::vector<int> parent(static_cast<size_t>(nrow * ncol));
  std::iota(parent.begin(), parent.end(), 0);
  auto unite = [&](int a, int b) { parent[static_cast<size_t>(find_root(parent, a))] = find_root(parent, b); };
  for (int r = 0; r < nrow; ++r) {
    for (int c = 0; c + 1 < ncol; ++c) {
      if (rule_cover(m.v_rules, true, t.xs[c + 1], t.ys[r], t.ys[r + 1]) < 0.6) {
        unite(r * ncol + c, r * ncol + c + 1);
      }
    }
  }
  for (int c = 0; c < ncol; ++c) {
    for (int r = 0; r + 1 < nrow; ++r) {
      if (rule_cover(m.h_rules, false, t.ys[r + 1], t.xs[c], t.xs[c + 1]) < 0.6) {
        unite(r * ncol + c, (r + 1) * ncol + c);
      }
    }
  }
  std::vector<DetCell> groups(static_cast<size_t>(nrow * ncol));
  std::vector<bool> seen(groups.size(), false);
  for (int r = 0; r < nrow; ++r) {
    for (int c = 0; c < ncol; ++c) {
      const auto root = static_cast<size_t>(find_root(parent, r * ncol + c));
      auto& g = groups[root];
      if (!seen[root]) {
        g = DetCell{{}, r, c, r, c};
        seen[root] = true;
      }
      g.r0 = std::min(g.r0, r), g.r1 = std::max(g.r1, r);
      g.c0 = std::min(g.c0, c), g.c1 = std::max(g.c1, c);
    }
  }
  t.rows.resize(static_cast<size_t>(nrow));
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!seen[i]) continue;
    auto g = groups[i];
    g.box = {double(t.xs[g.c0]), double(t.ys[g.r0]), double(t.xs[g.c1 + 1]), double(t.ys[g.r1 + 1])};
    t.rows[static_cast<size_t>(g.r0)].push_back(g);
  }
  for (auto& row : t.rows) {
    std::sort(row.begin(), row.end(), [](const DetCell& a, const DetCell& b) { return a.c0 < b.c0; });
  }
  t.rows.erase(std::remove_if(t.rows.begin(), t.rows.end(), [](const auto& r) { return r.empty(); }),
               t.rows.end());
  t.box = {double(t.xs.front()), double(t.ys.front()), double(t.xs.back()), double(t.ys.back())};
  return t;
}

}  // namespace

PageMasks page_masks(const cv::Mat& grey) {
  PageMasks m;
  cv::adaptiveThreshold(grey, m.ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 25, 15);
  const int hk = std::max(30, grey.cols / 40), vk = std::max(30, grey.rows / 60);
  // Bridge one- or two-pixel breaks of scanned rules before opening them out.
  using detail::LineOp;
  m.h_rules = detail::line_morph(m.ink, true, {{LineOp::close, 5}, {LineOp::open, hk}});
  m.v_rules = detail::line_morph(m.ink, false, {{LineOp::close, 5}, {LineOp::open, vk}});
  m.h_pieces = mask_components(m.h_rules);
  m.v_pieces = mask_components(m.v_rules);
  return m;
}

namespace {

// The parts of the page where rules touch, as boxes at least `hk` wide and
// `vk` tall, in the order of the parts on the page.
std::vector<cv::Rect> rule_regions(const PageMasks& m, int hk, int vk) {
  cv::Mat grid;
  cv::bitwise_or(m.h_rules, m.v_rules, grid);
  cv::dilate(grid, grid, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
  std::vector<cv::Rect> regions;
  for (const MaskComponent& c : mask_components(grid)) {
    const cv::Rect region(c.x, c.y, c.w, c.h);
    if (region.width >= hk && region.height >= vk) regions.push_back(region);
  }
  return regions;
}

// How far (pixels) the end of a rule may stand from the rule across it that
// it ends at: the thickness of that rule, and the lean a photo gives it.
constexpr int COLUMN_END_TOL = 12;

// The rules long enough to count, and the places where they touch, read
// once for both searches among them.
struct PageRules {
  const PageMasks& m;
  int hk, vk;
  std::vector<Rule> h_pieces, v_pieces;
  std::optional<std::vector<cv::Rect>> regions_;
  explicit PageRules(const PageMasks& masks)
      : m(masks),
        hk(std::max(30, masks.ink.cols / 40)),
        vk(std::max(30, masks.ink.rows / 60)),
        h_pieces(rule_pieces(masks.h_pieces, true, hk)),
        v_pieces(rule_pieces(masks.v_pieces, false, vk)) {}
  const std::vector<cv::Rect>& regions() {
    if (!regions_) regions_ = rule_regions(m, hk, vk);
    return *regions_;
  }
};

std::vector<DetTable> ruled_tables(PageRules& rules) {
  const PageMasks& m = rules.m;
  const auto& h_pieces = rules.h_pieces;
  const auto& v_pieces = rules.v_pieces;
  if (h_pieces.size() < 2 || v_pieces.size() < 2) return {};
  const std::vector<cv::Rect>& regions = rules.regions();
  std::vector<size_t> order(regions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A region takes the rules inside its box, so one whose box encloses a
  // table without touching its rules (a frame, the edge of a photographed
  // sheet, a damaged file's stripes) would read that table a second time.
  // Regions are read from the smallest up, and the rules within a table
  // found are nobody else's.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return regions[a].area() < regions[b].area(); });
  std::vector<Rule> free_h = h_pieces, free_v = v_pieces;
  std::vector<std::optional<DetTable>> found(regions.size());
  for (size_t i : order) {
    auto t = table_in_region(m, regions[i], free_h, free_v);
    if (!t) continue;
    const cv::Rect taken(static_cast<int>(t->box[0]), static_cast<int>(t->box[1]),
                         static_cast<int>(t->box[2] - t->box[0]), static_cast<int>(t->box[3] - t->box[1]));
    std::erase_if(free_h, [&](const Rule& r) { return centre_inside(r, true, taken); });
    std::erase_if(free_v, [&](const Rule& r) { return centre_inside(r, false, taken); });
    found[i] = std::move(t);
  }
  std::vector<DetTable> out;  // in the order of the regions on the page
  for (auto& t : found)
    if (t) out.push_back(std::move(*t));
  return out;
}

std::vector<DetTable> ruled_columns(PageRules& rules) {
  const auto& h_pieces = rules.h_pieces;
  const auto& v_pieces = rules.v_pieces;
  std::vector<DetTable> out;
  if (h_pieces.size() < 3 || v_pieces.size() < 2) return out;
  auto near = [](int a, int b) { return std::abs(a - b) <= COLUMN_END_TOL; };
  for (const cv::Rect& region : rules.regions()) {
    std::vector<Rule> hp, vp;
    for (const auto& r : h_pieces) if (centre_inside(r, true, region)) hp.push_back(r);
    for (const auto& r : v_pieces) if (centre_inside(r, false, region)) vp.push_back(r);
    auto hs = join_rules(hp);
    const auto vs = join_rules(vp);
    if (vs.size() != 2) continue;
    const Rule& l = vs[0].pos < vs[1].pos ? vs[0] : vs[1];
    const Rule& r = vs[0].pos < vs[1].pos ? vs[1] : vs[0];
    // Both sides drawn the box's whole height, every rule across from side
    // to side: a rule across that runs on past a side, or stops short of
    // one, belongs to something else. A stroke between the sides touching
    // neither is a code's digits run together by the blur of a photo.
    if (!near(l.a, r.a) || !near(l.b, r.b)) continue;
    std::erase_if(hs, [&](const Rule& h) {
      return !near(h.a, l.pos) && !near(h.b, r.pos) && h.a > l.pos && h.b < r.pos;
    });
    if (hs.size() < 3) continue;
    const int top = std::min(l.a, r.a), bottom = std::max(l.b, r.b);
    const bool across = std::all_of(hs.begin(), hs.end(), [&](const Rule& h) {
      return near(h.a, l.pos) && near(h.b, r.pos) && h.pos >= top - COLUMN_END_TOL && h.pos <= bottom + COLUMN_END_TOL;
    });
    if (!across) continue;
    DetTable t;
    t.ruled = true;
    t.ys = rule_positions(hs);
    if (t.ys.size() < 3 || !near(t.ys.front(), top) || !near(t.ys.back(), bottom)) continue;
    t.xs = {l.pos, r.pos};
    for (size_t k = 0; k + 1 < t.ys.size(); ++k) {
      const int row = static_cast<int>(k);
      t.rows.push_back({DetCell{{double(l.pos), double(t.ys[k]), double(r.pos), double(t.ys[k + 1])}, row, 0, row, 0}});
    }
    t.box = {double(l.pos), double(t.ys.front()), double(r.pos), double(t.ys.back())};
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

std::vector<DetTable> find_ruled_tables(const PageMasks& m) {
  PageRules rules(m);
  return ruled_tables(rules);
}

std::vector<DetTable> find_ruled_columns(const PageMasks& m) {
  PageRules rules(m);
  return ruled_columns(rules);
}

RuledFinds find_ruled(const PageMasks& m) {
  PageRules rules(m);
  RuledFinds out;
  out.tables = ruled_tables(rules);
  out.columns = ruled_columns(rules);
  return out;
}

}  // namespace orvanta::pagemind::tabdet
