// Line texts of a flowing stretch: contents lines, list-item starts, and the
// join of one line's text to the text before it.
#pragma once

#include <optional>

#include <string>
#include <string_view>

#include "tesseract/word_list.hpp"

namespace orvanta::pagemind {

namespace detail {

// The patterns as written, matched case-sensitively on code points. `\s`
// stands for U+0009-U+000D, U+001C-U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000, `\S` for any other
// code point, `\d` for any decimal digit (category Nd).
//
// A leader of four or more dots, middle dots or bullets, or of two or more
// ellipses.
inline constexpr std::string_view TOC_LEADER_RE = "[.·•]{4,}|…{2,}";
// A number (up to four groups of one or two digits), a Roman-style marker
// "IV." or a letter marker "б)", then white space before a capital or an
// opening quote, or before a dash and white space ahead of it ("2.2. —
// Заказчик": OCR reads the wide white after a clause number as a dash).
inline constexpr std::string_view ITEM_START =
    "^\\s*(?:\\d{1,2}(?:\\.\\d{1,2}){0,3}\\.?|[IVXLC]{1,5}\\.|[а-яa-z]\\))[\\s\u00a0]+"
    "(?:[–—][\\s\u00a0]+)?(?=[А-ЯЁA-Z«“„])";
// A dash, bullet or asterisk, white space, then anything.
inline constexpr std::string_view BULLET_START = "^\\s*[-–—•*]\\s+\\S";
// A list item's marker and nothing else: "1.", "2.3.", "4)", "IV.", "б)", a
// dash, bullet or asterisk (a bare number is a count, not a marker).
inline constexpr std::string_view ITEM_MARKER =
    "^(?:\\d{1,2}(?:\\.\\d{1,2}){0,3}[.)]|\\d{1,2}(?:\\.\\d{1,2}){1,3}|[IVXLC]{1,5}\\.|[а-яa-z]\\)|[-–—•*])$";
// A typed blank of a form: three underscores or more.
inline constexpr std::string_view TYPED_BLANK = "_{3,}";
// A letter of a label.
inline constexpr std::string_view LABEL_LETTER = "[A-Za-zА-Яа-яЁё]";

// True when `pattern` (in the notation above) matches at the start of `text`
// (`anchored`) or anywhere in it.
bool flow_pattern_matches(std::string_view pattern, std::string_view text, bool anchored);

// The white space of the flow patterns.
bool is_flow_space(char32_t c);
std::string lstrip_flow(std::string_view text);
std::string rstrip_flow(std::string_view text);

}  // namespace detail

// `prev` and `nxt` trimmed where they meet and joined with one space; a word
// broken at the end of `prev` by "-" or U+2010 before a lower-case start of
// `nxt` is joined without the hyphen and without a space, unless the
// hyphen is a compound word's own (see `_keeps_line_end_hyphen`): then the
// hyphen stays, with no space after it.
std::string _flow_join_text(std::string_view prev, std::string_view nxt);

// Whether a hyphen at a line end between `head` (the letters before it) and
// `tail` (the letters after the break) belongs to a compound word
// ("контрольно-" "измерительных"): the words know no word of the two joined,
// but know the compound, or each of its parts. With an empty list no hyphen
// is a compound's.
bool _keeps_line_end_hyphen(std::u32string_view head, std::u32string_view tail, const WordList& words);

// A line of a table of contents: it holds a dotted or ellipsis leader.
bool _is_toc_line(std::string_view text);

// A line that opens a numbered, lettered or bulleted list item.
bool _starts_new_item(std::string_view text);

// The item's text after a bullet Tesseract misread on a photo (a cent or
// copyright sign, a dot, a filled shape the list marks do not know): one
// such glyph standing alone before a word. Nothing for any other line.
std::optional<std::string> _after_misread_bullet(std::string_view text);

// A text that is a list item's marker alone (white space around it aside).
bool _is_item_marker(std::string_view text);

// A labelled field of a form: a typed blank and a word of letters
// ("Главный бухгалтер ________ Сидорова Е. Н.").
bool _labelled_field(std::string_view text);

}  // namespace orvanta::pagemind
