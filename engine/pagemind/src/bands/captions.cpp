// The captions of a page's kept pictures, and the text read on them. Written
// among the lines of the text that flows beside a picture, a caption lands in
// the middle of a sentence; the writers set it under its picture instead.
#include <algorithm>
#include <cmath>

#include "bands/bands.hpp"
#include "lines/stats.hpp"
#include "positioned/size_common.hpp"
#include "orvanta/layout/text.hpp"
#include "reflow/line_tests.hpp"

namespace orvanta::pagemind {

namespace {

constexpr size_t CAPTION_MAX_LINES = 2;
// A legend beside a picture: at most this many lines of at most this many
// words, where fewer lines of running text stand beside the picture.
constexpr size_t LEGEND_MAX_LINES = 8;
constexpr size_t LEGEND_MAX_WORDS = 5;
constexpr int LEGEND_RUNNING_LINES = 3;
constexpr size_t CAPTION_MAX_WORDS = 12;
// How far out a legend's lines start from the picture's edge, in its lines'
// height: a marker (a stroke with a point on it) and the room around it.
constexpr double LEGEND_REACH_LINES = 5.0;

int height(const Paragraph& p) { return std::max(1, p.bottom - p.top); }

// Within the picture's width, give or take half a line.
bool under(const Paragraph& q, const Picture& pic) {
  const int slack = height(q) / 2;
  return q.left >= pic.left - slack && q.right <= pic.right() + slack;
}

ParagraphPtr caption_paragraph(const Picture& pic, const std::vector<ParagraphPtr>& lines) {
  auto out = std::make_shared<Paragraph>(*lines.front());
  out->text.clear();
  for (const auto& l : lines) out->text = _flow_join_text(out->text, text::strip(l->text));
  const auto& first = *lines.front();
  const bool centred = std::abs((first.left + first.right) / 2.0 - (pic.left + pic.right()) / 2.0) <=
                       0.1 * std::max(1, pic.right() - pic.left);
  out->align = centred ? "center" : "left";
  out->is_heading = false;
  out->style.clear();
  out->indent_px = out->first_indent_px = 0;
  out->bottom = lines.back()->bottom;
  return out;
}

}  // namespace

std::vector<ParagraphPtr> _picture_text(const LayoutPage& page) {
  std::vector<ParagraphPtr> lines = detail::text_paragraphs(page);
  std::vector<ParagraphPtr> out;
  for (const auto& f : page.elements) {
    auto pic = element_as<Picture>(f);
    if (!pic || kind_of(f) != "picture" || !_band_keep_picture(*pic, page)) continue;
    // Lines on the picture, and a legend's lines right beside it: a few short
    // lines at its height next to its edge, with no running text there.
    std::vector<ParagraphPtr> on, beside;
    auto gap_of = [&](const Paragraph& p) {
      return p.left >= pic->right() ? p.left - pic->right() : pic->left - p.right;
    };
    auto at_its_height = [&](const Paragraph& p) {
      const double cy = (p.top + p.bottom) / 2.0;
      return pic->top <= cy && cy <= pic->bottom();
    };
    // A legend's marker read as no text leaves its line's start a marker's
    // width further out: the reach is in the legend's own line height, not
    // in that of a line that may be a speck.
    std::vector<double> side_h;
    for (const auto& p : lines)
      if (at_its_height(*p) && gap_of(*p) >= 0 && gap_of(*p) <= pic->right() - pic->left) side_h.push_back(height(*p));
    const double line_h = side_h.empty() ? 0.0 : detail::median(side_h);
    int running = 0;
    for (const auto& p : lines) {
      const double cx = (p->left + p->right) / 2.0;
      if (pic->left <= cx && cx <= pic->right() && at_its_height(*p)) {
        on.push_back(p);
        continue;
      }
      if (!at_its_height(*p)) continue;
      const int gap = gap_of(*p);
      if (gap < 0 || gap > LEGEND_REACH_LINES * std::max<double>(height(*p), line_h)) continue;
      if (text::split_ws(p->text).size() > LEGEND_MAX_WORDS) ++running;
      else beside.push_back(p);
    }
    out.insert(out.end(), on.begin(), on.end());
    if (running < LEGEND_RUNNING_LINES && beside.size() <= LEGEND_MAX_LINES) {
      // A legend's lines are of one type: a marker read into a line (a
      // triangle, a thick stroke) makes it neither larger nor bold, a word
      // whose box was measured short ("Oppose") no smaller.
      std::vector<double> sizes;
      for (const auto& p : beside) sizes.push_back(p->font_pt);
      if (sizes.size() >= 2) {
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        for (const auto& p : beside) p->font_pt = sizes[sizes.size() / 2];
      }
      out.insert(out.end(), beside.begin(), beside.end());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  for (const auto& p : out) p->is_heading = p->bold = false;
  return out;
}

std::vector<PictureCaption> _picture_captions(const LayoutPage& page) {
  std::vector<ParagraphPtr> lines = detail::text_paragraphs(page);
  std::stable_sort(lines.begin(), lines.end(), [](const ParagraphPtr& a, const ParagraphPtr& b) { return a->top < b->top; });
  std::vector<PictureCaption> out;
  for (const auto& e : page.elements) {
    auto pic = element_as<Picture>(e);
    if (!pic || kind_of(e) != "picture" || !_band_keep_picture(*pic, page)) continue;
    const double pic_w = std::max(1, pic->right() - pic->left);
    const double pic_cx = (pic->left + pic->right()) / 2.0;
    // The lines right under the picture, one under the other.
    std::vector<ParagraphPtr> block;
    int bottom = pic->bottom();
    for (const auto& q : lines) {
      if (q->top < bottom - height(*q) / 2) continue;
      const int limit = block.empty() ? height(*q) * 3 / 2 : height(*q);
      if (q->top - bottom > limit) break;
      if (!under(*q, *pic)) continue;
      block.push_back(q);
      bottom = q->bottom;
      if (block.size() > CAPTION_MAX_LINES) break;
    }
    // More lines of its width than a caption holds are the text under it.
    if (block.empty() || block.size() > CAPTION_MAX_LINES) continue;
    const bool caption = std::all_of(block.begin(), block.end(), [&](const ParagraphPtr& q) {
      const bool centred = std::abs((q->left + q->right) / 2.0 - pic_cx) <= 0.1 * pic_w;
      return text::split_ws(q->text).size() <= CAPTION_MAX_WORDS && (centred || q->right - q->left < 0.9 * pic_w);
    });
    if (caption) out.push_back({pic, block, caption_paragraph(*pic, block)});
  }
  return out;
}

}  // namespace orvanta::pagemind
