// A tall picture beside a run of text lines, kept with them as one borderless
// two-column table.
#include <algorithm>
#include <set>

#include "bands/bands.hpp"
#include "lines/reading_order.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {
namespace {

// Finds tall pictures with text lines on one side and replaces each such group with a borderless
// two-column table, lines in one column and picture in the other. Pictures are tried from the
// tallest down against the page's visual rows, and a shared set of consumed elements keeps two
// tables from claiming the same content. The page is rebuilt and put back in reading order only
// when a table was made.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The address of the shared object serves as its identity, so copies of an Element held in rows
// still match the one on the page.
const void* identity(const Element& e) {
  return std::visit([](const auto& p) -> const void* { return p.get(); }, e);
}

}  // namespace

void _side_picture_slabs(LayoutPage& page) {
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  std::vector<ParagraphPtr> texts;
  std::vector<PicturePtr> pics;
  for (const auto& e : page.elements) {
    if (kind_of(e) == "paragraph") {
      if (auto p = element_as<Paragraph>(e); p && !text::strip(p->text).empty()) texts.push_back(p);
    } else if (kind_of(e) == "picture") {
      if (auto p = element_as<Picture>(e)) pics.push_back(p);
    }
  }
  // Also guarantees that median below gets a non-empty vector.
  if (texts.size() < 2 || pics.empty()) return;
  std::vector<double> hs;
  for (const auto& p : texts) hs.push_back(std::max(1, p->bottom - p->top));
  const double ref_h = median(hs);
  const auto rows = _page_rows(page.elements, page_w);
  std::set<const void*> consumed;
  std::vector<TablePtr> made;

  // Tallest first, so the larger picture has first claim on rows that two pictures span.
  std::stable_sort(pics.begin(), pics.end(), [](const PicturePtr& a, const PicturePtr& b) {
    return a->bottom() - a->top > b->bottom() - b->top;
  });
  for (const auto& pic : pics) {
    if (pic->bottom() - pic->top < detail::SIDE_PIC_MIN_H * ref_h || consumed.count(pic.get())) continue;
    std::vector<const BandRow*> slab;
    for (const auto& row : rows) {
      // Middle of the row, from the leftmost entry's top and the rightmost entry's bottom: 100 and
      // 140 give 120, which must fall within the picture's height.
      const double m = (row.front().box[1] + row.back().box[3]) / 2.0;
      if (!(pic->top <= m && m <= pic->bottom())) continue;
      bool taken = false;
      // One consumed element rules out the whole row, so no row is split between two tables.
      for (const auto& en : row) taken = taken || consumed.count(identity(en.element));
      if (!taken) slab.push_back(&row);
    }
    std::vector<const RowEntry*> entries, text_entries;
    bool other = false;
    for (const auto* row : slab)
      for (const auto& en : *row) {
        entries.push_back(&en);
        if (kind_of(en.element) == "paragraph")
          text_entries.push_back(&en);
        else if (identity(en.element) != pic.get())
          other = true;
      }
    if (text_entries.size() < static_cast<size_t>(detail::SIDE_PIC_MIN_ROWS)) continue;
    // Both start true and each line can only clear them; text on both sides, or overlapping the
    // picture's width, clears both.
    bool right_side = true, left_side = true;
    for (const auto* en : text_entries) {
      right_side = right_side && en->box[2] <= pic->left;
      left_side = left_side && en->box[0] >= pic->right();
    }
    if (!right_side && !left_side) continue;
    std::vector<std::vector<ParagraphPtr>> text_rows;
    for (const auto* row : slab) {
      std::vector<ParagraphPtr> tr;
      for (const auto& en : *row)
        if (kind_of(en.element) == "paragraph") tr.push_back(element_as<Paragraph>(en.element));
      if (!tr.empty()) text_rows.push_back(std::move(tr));
    }
    if (other) continue;
    int tl = text_entries.front()->box[0], tr = text_entries.front()->box[2];
    for (const auto* en : text_entries) {
      tl = std::min(tl, en->box[0]);
      tr = std::max(tr, en->box[2]);
    }
    int top = pic->top, bottom = pic->bottom();
    for (const auto* en : entries) {
      top = std::min(top, en->box[1]);
      bottom = std::max(bottom, en->box[3]);
    }
    std::vector<double> edges;
    int text_col, pic_col;
    if (right_side) {
      // The space between text and picture goes to the text column when the picture is on the
      // right: text 50 to 400 and picture 450 to 700 give edges 50, 450, 700.
      edges = {double(tl), double(pic->left), double(pic->right())};
      text_col = 0;
      pic_col = 1;
    } else {
      edges = {double(pic->left), double(pic->right()), double(tr)};
      text_col = 1;
      pic_col = 0;
    }
    auto t = std::make_shared<Table>();
    const int n = static_cast<int>(text_rows.size());
    t->rows.assign(static_cast<size_t>(n), std::vector<std::string>(2));
    t->top = top;
    t->bbox = BoxI{static_cast<int>(edges.front()), top, static_cast<int>(edges.back()), bottom};
    t->col_edges = edges;
    t->borderless = true;
    t->cell_paras.emplace();
    // Each visual row with text becomes one table row, keeping its paragraphs in left-to-right
    // order; the plain strings in rows stay empty.
    for (int r = 0; r < n; ++r) (*t->cell_paras)[{r, text_col}] = text_rows[static_cast<size_t>(r)];
    t->cell_pics = std::vector<CellPicture>{{0, pic_col, pic}};
    t->merge_col = pic_col;
    made.push_back(t);
    // Takes these elements off the page below and bars their rows to the shorter pictures still to
    // come.
    for (const auto* en : entries) consumed.insert(identity(en->element));
  }
  if (made.empty()) return;
  std::vector<Element> rest;
  for (const auto& e : page.elements)
    if (!consumed.count(identity(e))) rest.push_back(e);
  for (const auto& t : made) rest.push_back(t);
  // The tables were appended at the end, so the sort is what moves them to their place among the
  // remaining elements.
  page.elements = _reading_order_sort(rest);
}

}  // namespace orvanta::pagemind
