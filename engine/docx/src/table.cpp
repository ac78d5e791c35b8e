// Tables: the grid of cells behind merged cells, cell look-up and merging.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "internal.hpp"

namespace orvanta::docx {

namespace {

// Maps a table's w:tc elements to a grid of positions and uses that grid for look-up, extents and
// merging. Each position records the w:tc physically in its row (phys) and the w:tc that owns it
// (tc); the two differ below the top row of a vertical merge. grid() rebuilds this from the XML on
// each call, so there is no cached copy to keep in step with edits. merge() takes one snapshot,
// checks the whole rectangle against it, and only then edits the XML through the helpers for
// spans, vertical merges and content.
int span_of(pugi::xml_node tc) {
  const auto g = tc.child("w:tcPr").child("w:gridSpan");
  // A span below 1 is raised to 1, so that each w:tc fills at least one grid column.
  return g ? std::max(1, g.attribute("w:val").as_int(1)) : 1;
}

// A w:tc that continues a vertical merge from the row above.
bool continues(pugi::xml_node tc) {
  const auto v = tc.child("w:tcPr").child("w:vMerge");
  if (!v) return false;
  const std::string_view val = v.attribute("w:val").value();
  // A w:vMerge without a value means the same as "continue".
  return val.empty() || val == "continue";
}

// A cell counts as empty with no blocks, or with a single paragraph that has no direct w:r child.
// Two blank paragraphs already count as content.
bool is_empty_cell(pugi::xml_node tc) {
  int blocks = 0;
  for (auto c = tc.first_child(); c; c = c.next_sibling()) {
    const std::string_view n = c.name();
    if (n == "w:tcPr") continue;
    if (n != "w:p" || c.child("w:r") || ++blocks > 1) return false;
  }
  return true;
}

// Moves the blocks of `from` to the end of `to`, leaving `from` with the one
// empty paragraph every cell needs.
void move_content(pugi::xml_node from, pugi::xml_node to) {
  // An empty source is skipped so that merging blank cells does not pile up blank paragraphs in
  // the target.
  if (from == to || is_empty_cell(from)) return;
  // The target's trailing empty paragraph gives way to the moved content.
  auto last = to.last_child();
  if (last && std::string_view(last.name()) == "w:p" && !last.child("w:r")) to.remove_child(last);
  for (auto c = from.first_child(); c;) {
    // The next sibling is read before the move, because afterwards c's siblings are those of the
    // target cell.
    auto next = c.next_sibling();
    const std::string_view n = c.name();
    // Only block content moves. w:tcPr stays behind, so the source keeps its own width and merge
    // settings.
    if (n == "w:p" || n == "w:tbl" || n == "w:sdt" || n == "w:customXml") to.append_move(c);
    c = next;
  }
  from.append_child("w:p");
}

// A span of 1 is written as no w:gridSpan at all; removing the old element first also avoids
// duplicates.
void set_grid_span(pugi::xml_node tc, int span) {
  auto pr = properties_of(tc);
  remove_children(pr, "w:gridSpan");
  if (span > 1) add_property(pr, "w:gridSpan").append_attribute("w:val") = span;
}

// A null val takes the cell out of any vertical merge.
void set_vmerge(pugi::xml_node tc, const char* val) {
  auto pr = properties_of(tc);
  remove_children(pr, "w:vMerge");
  if (val) add_property(pr, "w:vMerge").append_attribute("w:val") = val;
}

}  // namespace

pugi::xml_node Table::tblPr() const {
  pugi::xml_node t = tbl_;
  if (auto pr = t.child("w:tblPr")) return pr;
  return t.prepend_child("w:tblPr");
}

pugi::xml_node Table::tblGrid() const {
  pugi::xml_node t = tbl_;
  if (auto g = t.child("w:tblGrid")) return g;
  // The grid goes right after w:tblPr, which tblPr() creates as the first child if needed, so both
  // stand ahead of the rows.
  return t.insert_child_after("w:tblGrid", tblPr());
}

int Table::row_count() const {
  int n = 0;
  for (auto tr = tbl_.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) ++n;
  return n;
}

// Counts the declared w:gridCol elements, not the cells of a row, so a table without w:tblGrid
// gives 0.
int Table::column_count() const {
  int n = 0;
  for (auto g = tbl_.child("w:tblGrid").child("w:gridCol"); g; g = g.next_sibling("w:gridCol")) ++n;
  return n;
}

Row Table::row(int r) const {
  int i = 0;
  for (auto tr = tbl_.child("w:tr"); tr; tr = tr.next_sibling("w:tr"), ++i)
    if (i == r) return Row(doc_, tr);
  throw DocxError("row " + std::to_string(r) + " lies outside the table");
}

std::vector<Row> Table::rows() const {
  std::vector<Row> out;
  for (auto tr = tbl_.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) out.emplace_back(doc_, tr);
  return out;
}

std::vector<std::vector<Table::Slot>> Table::grid() const {
  std::vector<std::vector<Slot>> g;
  int r = 0;
  for (auto tr = tbl_.child("w:tr"); tr; tr = tr.next_sibling("w:tr"), ++r) {
    std::vector<Slot> row;
    for (auto tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
      const int span = span_of(tc);
      // A w:tc spanning two columns fills two neighbouring slots, which keeps the slot index equal
      // to the grid column for the cells after it.
      for (int k = 0; k < span; ++k) {
        const int c = static_cast<int>(row.size());
        Slot s{tc, tc, r};
        // The row above is already resolved, so copying its owner carries the top cell down
        // through a merge of any height. A continuation with no slot above it, as in the first
        // row, owns itself.
        if (continues(tc) && r > 0 && c < static_cast<int>(g[r - 1].size()) && g[r - 1][c].tc) {
          s.tc = g[r - 1][c].tc;
          s.row0 = g[r - 1][c].row0;
        }
        row.push_back(s);
      }
    }
    g.push_back(std::move(row));
  }
  return g;
}

// Any position covered by a merge gives the owning cell. After (1, 2) and (2, 2) are merged,
// cell(2, 2) returns the w:tc in row 1.
Cell Table::cell(int r, int c) const {
  const auto g = grid();
  if (r < 0 || r >= static_cast<int>(g.size()) || c < 0 || c >= static_cast<int>(g[r].size()))
    throw DocxError("cell (" + std::to_string(r) + ", " + std::to_string(c) +
                    ") lies outside the table");
  return Cell(doc_, g[r][c].tc);
}

std::vector<std::vector<Cell>> Table::cell_grid() const {
  std::vector<std::vector<Cell>> out;
  for (const auto& row : grid()) {
    std::vector<Cell> cells;
    cells.reserve(row.size());
    for (const auto& s : row) cells.emplace_back(doc_, s.tc);
    out.push_back(std::move(cells));
  }
  return out;
}

// Rows too short to reach the column are skipped, so the result can be shorter than the row count.
// A vertically merged cell appears once for each row it covers.
std::vector<Cell> Table::column_cells(int c) const {
  std::vector<Cell> out;
  for (const auto& row : grid()) {
    if (c >= 0 && c < static_cast<int>(row.size())) out.emplace_back(doc_, row[c].tc);
  }
  return out;
}

// Returns first row, first column, last row and last column, all inclusive.
std::array<int, 4> Table::extent(const Cell& cell) const {
  const auto g = grid();
  std::array<int, 4> e{-1, -1, -1, -1};
  for (int r = 0; r < static_cast<int>(g.size()); ++r) {
    for (int c = 0; c < static_cast<int>(g[r].size()); ++c) {
      if (g[r][c].tc != cell.node()) continue;
      if (e[0] < 0) e = {r, c, r, c};
      e[0] = std::min(e[0], r), e[1] = std::min(e[1], c);
      e[2] = std::max(e[2], r), e[3] = std::max(e[3], c);
    }
  }
  if (e[0] < 0) throw DocxError("the cell does not belong to this table");
  return e;
}

Cell Table::merge(const Cell& a, const Cell& b) {
  const auto g = grid();
  // Extent of every cell of the table.
  std::map<pugi::xml_node_struct*, std::array<int, 4>> ext;
  for (int r = 0; r < static_cast<int>(g.size()); ++r) {
    for (int c = 0; c < static_cast<int>(g[r].size()); ++c) {
      auto [it, fresh] = ext.try_emplace(g[r][c].tc.internal_object(), std::array<int, 4>{r, c, r, c});
      auto& e = it->second;
      if (!fresh) {
        e[0] = std::min(e[0], r), e[1] = std::min(e[1], c);
        e[2] = std::max(e[2], r), e[3] = std::max(e[3], c);
      }
    }
  }
  const auto ia = ext.find(a.node().internal_object());
  const auto ib = ext.find(b.node().internal_object());
  if (ia == ext.end() || ib == ext.end()) throw MergeError("the cells do not belong to this table");
  // The rectangle is the union of both cells' extents, so the corners may come in any order and
  // may themselves be merged cells.
  const int r0 = std::min(ia->second[0], ib->second[0]);
  const int c0 = std::min(ia->second[1], ib->second[1]);
  const int r1 = std::max(ia->second[2], ib->second[2]);
  const int c1 = std::max(ia->second[3], ib->second[3]);

  // Every cell inside the rectangle must lie wholly inside it; checked before
  // anything changes, so a refused merge leaves the table as it was.
  for (int r = r0; r <= r1; ++r) {
    // Rows can differ in slot count, so the right edge is tested before the row is indexed.
    if (c1 >= static_cast<int>(g[r].size()))
      throw MergeError("the rectangle reaches beyond row " + std::to_string(r));
    for (int c = c0; c <= c1; ++c) {
      const auto& e = ext[g[r][c].tc.internal_object()];
      if (e[0] < r0 || e[1] < c0 || e[2] > r1 || e[3] > c1)
        throw MergeError("a merged cell crosses the edge of the rectangle");
    }
  }
  const int width = c1 - c0 + 1;
  const int height = r1 - r0 + 1;
  // The check above has refused any cell reaching up past r0, so the w:tc at this corner is the
  // owner and not a continuation.
  const pugi::xml_node top = g[r0][c0].phys;
  for (int r = r0; r <= r1; ++r) {
    // One w:tc stays in each row, because a vertical merge needs a cell in every row it crosses.
    const pugi::xml_node keep = g[r][c0].phys;
    // The other w:tc of this row inside the rectangle, left to right.
    std::vector<pugi::xml_node> swallow;
    for (int c = c0 + 1; c <= c1; ++c) {
      const auto p = g[r][c].phys;
      // A spanning w:tc fills adjacent slots, so comparing with the last entry is enough to list
      // it once.
      if (p != keep && (swallow.empty() || swallow.back() != p)) swallow.push_back(p);
    }
    // The kept cell takes the widths of those it swallows.
    long width_tw = 0;
    bool widths_known = true;
    auto add_width = [&](pugi::xml_node tc) {
      const auto w = tc.child("w:tcPr").child("w:tcW");
      if (w && std::string_view(w.attribute("w:type").value()) == "dxa")
        width_tw += w.attribute("w:w").as_llong();
      else
        widths_known = false;
    };
    add_width(keep);
    for (auto& tc : swallow) {
      add_width(tc);
      // Content has to leave before the node is removed, as removal destroys its children.
      move_content(tc, top);
      tc.parent().remove_child(tc);
    }
    // Widths are summed only if all are in dxa: 2000 and 1500 give 3500. With one in another unit
    // or missing, the kept cell's old width stands.
    if (!swallow.empty() && widths_known) Cell(doc_, keep).set_width_twips(width_tw);
    if (keep != top) move_content(keep, top);
    set_grid_span(keep, width);
    // Merging (0, 0) with (0, 1) leaves a span of 2 and no w:vMerge. Merging (1, 2) with (2, 2)
    // leaves no span, with "restart" in row 1 and "continue" in row 2.
    if (height == 1)
      set_vmerge(keep, nullptr);
    else
      set_vmerge(keep, r == r0 ? "restart" : "continue");
  }
  return Cell(doc_, top);
}

void Table::set_style(std::string_view name) {
  const std::string id = doc_->style_id(name, "table");
  auto s = property(tblPr(), "w:tblStyle");
  s.remove_attribute("w:val");
  // The document stores the style's id, not the display name the caller passes.
  s.append_attribute("w:val") = id.c_str();
}

std::string Table::style_id() const {
  return tbl_.child("w:tblPr").child("w:tblStyle").attribute("w:val").value();
}

void Table::set_alignment(std::string_view jc) {
  auto e = property(tblPr(), "w:jc");
  e.remove_attribute("w:val");
  // The copy into a string supplies the terminating null that a string_view does not promise.
  e.append_attribute("w:val") = std::string(jc).c_str();
}

void Table::set_autofit(bool on) {
  auto pr = tblPr();
  remove_children(pr, "w:tblLayout");
  // Autofit is the state without w:tblLayout, so turning it on only removes the element.
  if (!on) add_property(pr, "w:tblLayout").append_attribute("w:type") = "fixed";
}

}  // namespace orvanta::docx
