#include "lines/heads.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lines/alnum.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr double HEAD_MIN_RATIO = 1.08;
constexpr size_t HEAD_MAX_LINES = 2;

// One line right under the other, overlapping across: lines of one block.
bool stacked(const Paragraph& a, const Paragraph& b) {
  const int h = std::max({a.bottom - a.top, b.bottom - b.top, 1});
  const int gap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
  return gap <= 0.8 * h && std::min(a.right, b.right) > std::max(a.left, b.left);
}

// `b` follows `a` as the next line of one paragraph: right under it, at the
// paragraph's line spacing, overlapping across.
bool follows(const Paragraph& a, const Paragraph& b) {
  const int h = std::max({a.bottom - a.top, b.bottom - b.top, 1});
  const int gap = b.top - a.bottom;
  return gap >= -h / 4 && gap <= 0.5 * h && std::min(a.right, b.right) > std::max(a.left, b.left);
}

bool starts_lower_case(const std::string& t) {
  const std::u32string u = text::to_u32(text::strip(t));
  return !u.empty() && text::is_letter(u[0]) && text::is_lower(u[0]);
}

// `p` is the first line of a paragraph, read at a larger size than its next
// line: that line goes on with the sentence (it starts in lower case), at the
// paragraph's spacing, from the same left edge, and ends no further right
// while being as wide as running text (a head over a full body line ends
// well left of it).
bool opens_paragraph(const Paragraph& p, const std::vector<ParagraphPtr>& paragraphs) {
  const int h = std::max(p.bottom - p.top, 1);
  const int w = p.right - p.left;
  return std::any_of(paragraphs.begin(), paragraphs.end(), [&](const ParagraphPtr& q) {
    return q.get() != &p && follows(p, *q) &&
           std::abs(q->left - p.left) <= h / 2 && q->right <= p.right + h / 2 && q->right - q->left >= 0.6 * w &&
           starts_lower_case(q->text);
  });
}

// Lines of ten or more words are as long as running text; heads are short.
constexpr size_t RUNNING_TEXT_WORDS = 10;

bool long_as_text(const Paragraph& p) { return text::split_ws(p.text).size() >= RUNNING_TEXT_WORDS; }

// `p` is a line of a sentence running over lines: a long line that the next
// line goes on from in lower case, or a line going on in lower case from a
// long line right above it.
bool runs_on(const Paragraph& p, const std::vector<ParagraphPtr>& paragraphs) {
  return std::any_of(paragraphs.begin(), paragraphs.end(), [&](const ParagraphPtr& q) {
    if (q.get() == &p) return false;
    return (long_as_text(p) && follows(p, *q) && starts_lower_case(q->text)) ||
           (long_as_text(*q) && follows(*q, p) && starts_lower_case(p.text));
  });
}

size_t root(std::vector<size_t>& up, size_t i) {
  while (up[i] != i) i = up[i] = up[up[i]];
  return i;
}

// Candidate `a` is the top line of its run (a passage of larger type), set
// larger than every other line of the run, with no line above that it goes on
// from, ending at least a line's height short of the passage's measure, and
// not the first line of a paragraph read larger: the passage's head.
bool heads_passage(const std::vector<ParagraphPtr>& paragraphs, const std::vector<size_t>& cand,
                   std::vector<size_t>& up, size_t a) {
  const Paragraph& p = *paragraphs[cand[a]];
  int measure = p.right;
  for (size_t b = 0; b < cand.size(); ++b) {
    if (b == a || root(up, b) != root(up, a)) continue;
    const Paragraph& q = *paragraphs[cand[b]];
    if (q.top <= p.top || q.font_pt >= p.font_pt) return false;
    measure = std::max(measure, q.right);
  }
  const bool goes_on = std::any_of(paragraphs.begin(), paragraphs.end(), [&](const ParagraphPtr& q) {
    return q.get() != &p && follows(*q, p);
  });
  return !goes_on && p.right <= measure - (p.bottom - p.top) && !opens_paragraph(p, paragraphs);
}

}  // namespace

void _mark_larger_heads(const std::vector<ParagraphPtr>& paragraphs) {
  if (paragraphs.size() < 2) return;
  std::vector<double> sizes;
  for (const auto& p : paragraphs) sizes.push_back(p->font_pt);
  const double base = detail::most_common(sizes);
  std::vector<size_t> cand;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const Paragraph& p = *paragraphs[i];
    if (!(p.font_pt > base && p.font_pt >= HEAD_MIN_RATIO * base && detail::count_alnum_chars(p.text) >= 2) ||
        detail::mostly_blanks(p.text))
      continue;
    // A line of a paragraph read at another size than the line above it (a
    // last line of a few words with brackets under body text) goes on from
    // that line at the paragraph's spacing; a head stands apart from the
    // text above it.
    const bool goes_on = std::any_of(paragraphs.begin(), paragraphs.end(), [&](const ParagraphPtr& q) {
      const bool other = q->font_pt < HEAD_MIN_RATIO * base || std::abs(q->font_pt - p.font_pt) > 1.0;
      return q.get() != &p && other && follows(*q, p);
    });
    if (!goes_on) cand.push_back(i);
  }
  for (size_t i : detail::standing_apart(paragraphs, cand, HEAD_MAX_LINES)) paragraphs[i]->is_heading = true;
}

bool detail::mostly_blanks(const std::string& text) {
  const auto blanks = static_cast<size_t>(std::count(text.begin(), text.end(), '_'));
  return blanks > 0 && blanks >= detail::count_alnum_chars(text);
}

std::vector<size_t> detail::standing_apart(const std::vector<ParagraphPtr>& paragraphs,
                                           const std::vector<size_t>& cand, size_t max_lines) {
  std::vector<size_t> up(cand.size());
  std::iota(up.begin(), up.end(), size_t{0});
  for (size_t a = 0; a < cand.size(); ++a)
    for (size_t b = a + 1; b < cand.size(); ++b) {
      const Paragraph &p = *paragraphs[cand[a]], &q = *paragraphs[cand[b]];
      if (std::abs(p.font_pt - q.font_pt) <= 1.0 && stacked(p, q)) up[root(up, a)] = root(up, b);
    }
  std::vector<size_t> run_size(cand.size(), 0);
  for (size_t a = 0; a < cand.size(); ++a) ++run_size[root(up, a)];
  std::vector<size_t> out;
  for (size_t a = 0; a < cand.size(); ++a) {
    const size_t n = run_size[root(up, a)];
    if (n > max_lines ? !heads_passage(paragraphs, cand, up, a)
                      : n == 1 && opens_paragraph(*paragraphs[cand[a]], paragraphs))
      continue;
    if (runs_on(*paragraphs[cand[a]], paragraphs)) continue;
    out.push_back(cand[a]);
  }
  return out;
}

}  // namespace orvanta::pagemind
