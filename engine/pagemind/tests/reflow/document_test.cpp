// Whole pages as recognition delivers them: one element per visual line (or
// per fragment of a justified line). The document pass decides which pages
// flow, and the merge turns the lines of a flowing page back into the
// document's paragraphs.
#include <gtest/gtest.h>

#include "../positioned/page_fixtures.hpp"
#include "orvanta/layout/text.hpp"
#include "positioned/normalize_document.hpp"
#include "reflow/merge.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// Runs recognised pages through the size pass and the paragraph merge and compares the result with
// the text they were made from. Each page of DOCUMENT is broken into lines by typeset, placed by
// recognised_page, marked by _normalize_document and then joined again by _flow_merge_paragraphs.
// The size pass has to come first, because it sets both the flow flags and the final sizes that
// are checked after the merge. A page in two columns goes through the same pass to show that it
// stays positioned.
constexpr int BODY_LEFT = 300;
constexpr int BODY_RIGHT = 2180;
constexpr int INDENT = 60;
constexpr int CHAR_PX = 26;  // 12 pt at 300 dpi, roughly
// 66 characters of 26 px come to 1716 px, less than the 1880 px column. Full lines are stretched
// to the right edge, while a last line ends short of it.
constexpr size_t LINE_CHARS = 66;

enum class Kind { Prose, Item, Contents, Heading };

struct Block {
  Kind kind;
  std::string text;
};

// Greedy line filling with hyphenation: a long word that does not fit is cut
// with "-" when both halves keep three letters or more.
std::vector<std::string> typeset(const std::string& text, size_t first_chars) {
  std::vector<std::string> lines;
  // Lines are filled in code points, not bytes: a Cyrillic letter takes two bytes in UTF-8, and a
  // cut by bytes could split one.
  std::u32string cur;
  size_t room = first_chars;
  for (const auto& word_utf8 : text::split_ws(text)) {
    std::u32string word = text::to_u32(word_utf8);
    // Goes round again with the same word after a line is closed, so the rest of a cut word opens
    // the next line. Words must not be longer than LINE_CHARS: such a word fits an emptied line,
    // and that ends the loop.
    while (!word.empty()) {
      const size_t need = word.size() + (cur.empty() ? 0 : 1);
      if (cur.size() + need <= room) {
        if (!cur.empty()) cur += U' ';
        cur += word;
        word.clear();
        continue;
      }
      // Signed on purpose: with 66 characters already in a line of 66 this gives -1, which an
      // unsigned type would turn into a huge number.
      const long free =
          static_cast<long>(room) - static_cast<long>(cur.size()) - (cur.empty() ? 0 : 1);
      const bool breakable = word.find(U'-') == std::u32string::npos;
      // One place goes to the hyphen, so free - 1 letters stay on this line. With 58 characters
      // set and a word of 12, free is 66 - 58 - 1 = 7: six letters and "-" fill the line to 66,
      // and six letters move on. A word with its own hyphen moves whole.
      if (breakable && free >= 4 && static_cast<long>(word.size()) - (free - 1) >= 3) {
        if (!cur.empty()) cur += U' ';
        cur += word.substr(0, free - 1) + U"-";
        word = word.substr(free - 1);
      }
      lines.push_back(text::to_utf8(cur));
      cur.clear();
      // Only the first line can have a different length, for the paragraph indent.
      room = LINE_CHARS;
    }
  }
  if (!cur.empty()) lines.push_back(text::to_utf8(cur));
  return lines;
}

// Lays the blocks out top-down from y = 300 with a 60 px pitch; every fourth
// full line arrives as two fragments, as the recogniser cuts justified lines
// at their wide word spaces.
LayoutPage recognised_page(const std::vector<Block>& blocks) {
  std::vector<Element> els;
  int top = 300;
  int line_no = 0;
  for (const auto& b : blocks) {
    if (b.kind == Kind::Heading) {
      // The box is centred on 1240, the middle of a 2480 px page: eight letters are 208 px wide
      // and run from 1136 to 1344.
      const int w = static_cast<int>(text::length(b.text)) * CHAR_PX;
      auto h = line(b.text, 1240 - w / 2, top, 1240 + w / 2, top + 44, 14, "center");
      h->bold = true;
      els.push_back(h);
      top += 80;
      continue;
    }
    if (b.kind == Kind::Contents) {
      els.push_back(line(b.text, BODY_LEFT, top, BODY_RIGHT, top + 40));
      top += 60;
      continue;
    }
    const int first_left = b.kind == Kind::Prose ? BODY_LEFT + INDENT : BODY_LEFT;
    // The indented first line is two characters shorter, 52 px for an indent of 60.
    const auto lines = typeset(b.text, b.kind == Kind::Prose ? LINE_CHARS - 2 : LINE_CHARS);
    for (size_t k = 0; k < lines.size(); ++k) {
      const int left = k == 0 ? first_left : BODY_LEFT;
      const bool last = k + 1 == lines.size();
      const int right =
          last ? std::min(BODY_RIGHT, left + static_cast<int>(text::length(lines[k])) * CHAR_PX)
               : BODY_RIGHT;
      const auto words = text::split_ws(lines[k]);
      // The counter runs over the whole page and moves only on lines that are not the last of
      // their block, because last is tested first. A fourth line with fewer than four words stays
      // whole but is still counted.
      if (!last && ++line_no % 4 == 0 && words.size() >= 4) {
        // Two fragments split at the middle word space, 30 px apart.
        const size_t half = words.size() / 2;
        const std::vector<std::string> a(words.begin(), words.begin() + half);
        const std::vector<std::string> c(words.begin() + half, words.end());
        const int mid = left + (right - left) / 2;
        els.push_back(line(text::join(a, " "), left, top, mid - 15, top + 40));
        // The second fragment sits 2 px lower, so the merge has to join pieces of one visual line
        // whose tops differ. A line from 300 to 2180 is cut into 300..1225 and 1255..2180.
        els.push_back(line(text::join(c, " "), mid + 15, top + 2, right, top + 41));
      } else {
        els.push_back(line(lines[k], left, top, right, top + 40));
      }
      top += 60;
    }
  }
  auto page = page_of(els);
  return page;
}

// Keeps the page order and returns the page's own paragraphs, so the merge sees the sizes set by
// the document pass.
std::vector<ParagraphPtr> paragraph_lines(const LayoutPage& page) {
  std::vector<ParagraphPtr> out;
  for (const auto& el : page.elements)
    if (auto p = element_as<Paragraph>(el)) out.push_back(p);
  return out;
}

// One inner list per page. Each block must come back from the merge as exactly one paragraph with
// the same text, so words are separated by single spaces: typeset drops the original spacing.
const std::vector<std::vector<Block>> DOCUMENT = {
    {
        {Kind::Heading, "Содержание"},
        {Kind::Contents, "Введение..............................3"},
        {Kind::Contents, "1. Предмет договора....................4"},
        {Kind::Contents, "2. Права и обязанности сторон…………7"},
        {Kind::Heading, "Введение"},
        {Kind::Prose,
         "Настоящий договор заключён между обществом с ограниченной ответственностью «Северный "
         "ветер» и индивидуальным предпринимателем, действующим на основании свидетельства о "
         "государственной регистрации, в соответствии с требованиями действующего гражданского "
         "законодательства Российской Федерации."},
        {Kind::Prose,
         "Стороны договорились, что все приложения и дополнительные соглашения являются "
         "неотъемлемой частью договора и вступают в силу с момента их подписания уполномоченными "
         "представителями обеих сторон."},
    },
    {
        {Kind::Prose,
         "Поставщик обязуется передать покупателю товар надлежащего качества в количестве и "
         "ассортименте, согласованных сторонами в спецификации, а покупатель обязуется принять "
         "товар и оплатить его стоимость."},
        {Kind::Item,
         "1. Поставка осуществляется партиями в течение срока действия договора на основании "
         "письменных заявок покупателя."},
        {Kind::Item, "2. Приёмка товара по количеству производится в момент передачи."},
        {Kind::Item,
         "3. Претензии по качеству предъявляются в течение десяти рабочих дней с момента "
         "обнаружения недостатков товара."},
        {Kind::Item, "— копию товарной накладной;"},
        {Kind::Item, "— акт о выявленных несоответствиях, подписанный представителями сторон."},
        {Kind::Prose,
         "Расчёты между сторонами производятся в безналичной форме путём перечисления денежных "
         "средств на расчётный счёт поставщика, указанный в реквизитах настоящего договора."},
    },
    {
        {Kind::Prose,
         "Ответственность сторон за неисполнение или ненадлежащее исполнение обязательств "
         "определяется в соответствии с законодательством, если иное прямо не предусмотрено "
         "условиями настоящего договора."},
        {Kind::Prose,
         "Все споры и разногласия, которые могут возникнуть при исполнении договора, "
         "разрешаются путём переговоров, а при недостижении согласия передаются на рассмотрение "
         "арбитражного суда по месту нахождения ответчика."},
        {Kind::Prose,
         "Договор составлен в двух экземплярах, имеющих одинаковую юридическую силу, по одному "
         "для каждой из сторон, и действует до полного исполнения сторонами своих обязательств."},
    },
};

// Two columns of addresses side by side: a letter heading, not prose.
LayoutPage two_column_page() {
  std::vector<Element> els;
  const std::vector<std::string> left_col{"Поставщик:", "ООО «Северный ветер»", "ИНН 7701234567",
                                          "г. Москва, ул. Лесная, 5"};
  const std::vector<std::string> right_col{"Покупатель:", "ИП Иванов И. И.", "ИНН 500100732259",
                                           "г. Тверь, ул. Речная, 12"};
  for (size_t k = 0; k < left_col.size(); ++k) {
    // The columns share their tops and lie 400 px apart, against 30 px between the fragments of a
    // justified line.
    const int top = 300 + 60 * static_cast<int>(k);
    els.push_back(line(left_col[k], 300, top, 1000, top + 40));
    els.push_back(line(right_col[k], 1400, top, 2100, top + 40));
  }
  return page_of(els);
}

TEST(ReflowDocument, TypesetterHyphenatesSomeWords) {
  // The fixture must exercise rejoining words cut at line ends.
  size_t cut = 0;
  // The last byte is enough for this test: bytes of multi-byte UTF-8 characters, such as a closing
  // dash, never equal the ASCII hyphen.
  for (const auto& page : DOCUMENT)
    for (const auto& b : page)
      if (b.kind == Kind::Prose || b.kind == Kind::Item)
        for (const auto& l : typeset(b.text, LINE_CHARS - 2))
          if (l.back() == '-') ++cut;
  EXPECT_GE(cut, 3u);
}

TEST(ReflowDocument, ProsePagesFlowAndComeBackAsTheirParagraphs) {
  std::vector<LayoutPage> pages;
  for (const auto& blocks : DOCUMENT) pages.push_back(recognised_page(blocks));
  pages.push_back(two_column_page());
  // Three of the four pages are single-column, above the 0.6 share, so the pass runs and marks the
  // two-column page too.
  _normalize_document(pages);

  for (const auto& p : pages) EXPECT_TRUE(p.doc_normalized);
  EXPECT_TRUE(pages[0].flow);
  EXPECT_TRUE(pages[1].flow);
  EXPECT_TRUE(pages[2].flow);
  EXPECT_FALSE(pages[3].flow);  // two columns stay positioned

  // Bounded by DOCUMENT, which leaves out the two-column page added after it.
  for (size_t i = 0; i < DOCUMENT.size(); ++i) {
    const auto merged = _flow_merge_paragraphs(paragraph_lines(pages[i]), pages[i].width_px);
    const auto& blocks = DOCUMENT[i];
    // Fatal on a mismatch, because the loop below indexes merged by block number.
    ASSERT_EQ(merged.size(), blocks.size()) << "page " << i + 1;
    for (size_t k = 0; k < blocks.size(); ++k) {
      const auto& got = *merged[k];
      const auto& want = blocks[k];
      SCOPED_TRACE("page " + std::to_string(i + 1) + ", block " + std::to_string(k));
      EXPECT_EQ(got.text, want.text);
      switch (want.kind) {
        case Kind::Heading:
          EXPECT_EQ(got.align, "center");
          EXPECT_TRUE(got.bold);
          EXPECT_EQ(got.first_indent_px, 0);
          break;
        case Kind::Contents:
          EXPECT_EQ(got.align, "left");
          EXPECT_EQ(got.first_indent_px, 0);
          break;
        case Kind::Prose:
          EXPECT_EQ(got.align, "justify");
          EXPECT_EQ(got.first_indent_px, INDENT);
          // The merged paragraph keeps the left edge of its first line, 360, and not that of the
          // body at 300.
          EXPECT_EQ(got.left, BODY_LEFT + INDENT);
          EXPECT_EQ(got.right, BODY_RIGHT);
          break;
        case Kind::Item:
          EXPECT_EQ(got.first_indent_px, 0);
          EXPECT_EQ(got.left, BODY_LEFT);
          break;
      }
      // Headings come in at 14 pt, inside the band up to 1.5 x 12 = 18, so they too end at 12.
      EXPECT_DOUBLE_EQ(got.font_pt, 12.0);  // the document body size
    }
  }
}

}  // namespace
}  // namespace orvanta::pagemind
