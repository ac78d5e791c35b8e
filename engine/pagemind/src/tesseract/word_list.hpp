// The words Tesseract's language data knows, read from the installed
// Russian and English data: the dictionary that tells a word broken at a
// line end from a compound word whose hyphen falls there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::pagemind {

// A sorted list of words, each folded (lower case, "ё" as "е").
class WordList {
 public:
  WordList() = default;
  // Words one per line, in any order and case.
  explicit WordList(std::string_view lines);
  bool empty() const { return offsets_.empty(); }
  // Whether the list holds `word`, folded as the list's words are.
  bool contains(std::string_view word) const;

 private:
  std::string_view at_offset(uint32_t offset) const;
  std::string text_;              // the folded words, each ended by '\n'
  std::vector<uint32_t> offsets_;  // where each word starts, sorted by the word
};

// The words of the installed Tesseract data for Russian and English, read
// once per process with the Tesseract package's own tools (combine_tessdata,
// dawg2wordlist, found beside the tesseract program). Empty when they or the
// data cannot be read: then no word is known.
const WordList& tesseract_word_list();

}  // namespace orvanta::pagemind
