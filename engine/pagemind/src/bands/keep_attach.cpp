// Which pictures a band layout prints, and which move into a table's cells.
#include <algorithm>

#include "bands/bands.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// A line of the page's text holds a word of three letters or digits at
// least. The specks read on a photograph ("a", "i 1", "q 4 n") hold none:
// they are no text the picture could lie over.
bool reads_as_text(const std::string& line) {
  for (const auto& w : text::split_ws(line)) {
    // The count starts again with each word, so single letters spread over a line do not add up to
    // three.
    int alnum = 0;
    for (const char32_t c : text::to_u32(w))
      if (text::is_alnum(c) && ++alnum >= 3) return true;
  }
  return false;
}

}  // namespace

// A picture is dropped when it is too small a share of the page, or when the middles of more than
// BAND_PIC_MAX_LINES readable lines lie on it. A picture with exactly that many is kept.
bool _band_keep_picture(const Picture& el, const LayoutPage& page) {
  // The cast comes before the product, so large pixel sizes cannot overflow an int; a box turned
  // inside out has no area.
  const double area = static_cast<double>(std::max(el.right() - el.left, 0)) *
                      std::max(el.bottom() - el.top, 0);
  const double W = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  const double H = page.height_px > 0 ? page.height_px : detail::UNKNOWN_PAGE_H;
  const double page_area = std::max(W * H, 1.0);
  if (area < detail::BAND_MIN_PIC * page_area) return false;
  int covered = 0;
  for (const auto& e : page.elements) {
    if (kind_of(e) != "paragraph") continue;
    auto p = element_as<Paragraph>(e);
    if (!p || !reads_as_text(p->text)) continue;
    const double cx = (p->left + p->right) / 2.0, cy = (p->top + p->bottom) / 2.0;
    if (el.left <= cx && cx <= el.right() && el.top <= cy && cy <= el.bottom())
      if (++covered > detail::BAND_PIC_MAX_LINES) return false;
  }
  return true;
}

// Finds the row or column `v` falls in. With edges 0, 100, 300 and n = 2, a value of 100 gives 1,
// as each span includes its start but not its end; 300 and beyond give the last index, values
// before 0 the first. Edges that do not number n + 1 are ignored and lo..hi is cut into equal
// parts.
int _edge_index(const std::optional<std::vector<double>>& edges, double v, int n, double lo, double hi) {
  if (edges && !edges->empty() && static_cast<int>(edges->size()) == n + 1) {
    const auto& e = *edges;
    for (int i = 0; i < n; ++i)
      if (e[i] <= v && v < e[i + 1]) return i;
    return v >= e.back() ? n - 1 : 0;
  }
  if (hi <= lo) return 0;
  int i = static_cast<int>((v - lo) / (hi - lo) * n);
  // At v = hi the division gives n itself, one too many. The lower bound is applied last, so n = 0
  // still returns 0.
  i = std::min(i, n - 1);
  return std::max(i, 0);
}

// A picture whose middle lies in a table's box leaves the page's elements for that table's
// cell_pics, so a later pass over the elements no longer meets it. Where tables overlap, the first
// in page order takes it.
void _attach_pictures_to_tables(LayoutPage& page) {
  std::vector<TablePtr> hosts;
  for (const auto& e : page.elements)
    if (kind_of(e) == "table")
      if (auto t = element_as<Table>(e); t && t->bbox) hosts.push_back(t);
  if (hosts.empty()) return;
  std::vector<Element> out;
  for (const auto& e : page.elements) {
    auto pic = kind_of(e) == "picture" ? element_as<Picture>(e) : nullptr;
    if (!pic) {
      out.push_back(e);
      continue;
    }
    const double cx = (pic->left + pic->right()) / 2.0, cy = (pic->top + pic->bottom()) / 2.0;
    TablePtr host;
    for (const auto& t : hosts) {
      const auto& b = *t->bbox;
      if (b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3]) {
        host = t;
        break;
      }
    }
    if (!host) {
      out.push_back(e);
      continue;
    }
    const auto& b = *host->bbox;
    const int row = _edge_index(host->row_edges, cy, host->n_rows(), b[1], b[3]);
    const int col = _edge_index(host->col_edges, cx, host->n_cols(), b[0], b[2]);
    if (!host->cell_pics) host->cell_pics.emplace();
    host->cell_pics->push_back({row, col, pic});
  }
  // Replaced only after the loop, which is still reading the old list.
  page.elements = std::move(out);
}

}  // namespace orvanta::pagemind
