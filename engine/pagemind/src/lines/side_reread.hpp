// Blocks of text that the page's Tesseract pass misread, read again each on
// its own: blocks side by side whose rows it read across the white between
// them, and blocks whose lines it left unread at their ends. On a photo the two halves of a
// signature block or of a form's header sit a little higher or lower than
// each other; the page's pass then takes a row of one half and the row half a
// line off in the other for one line and reads letters of both into one
// another ("ыы oc лучил / у sibs cat"). Alone, each block reads as printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tesseract/lines_words.hpp"

namespace orvanta::pagemind {

// The leaves (indices, ascending) holding words of a line that stands taller
// than one and a half of the page's usual lines and runs across two leaves
// standing side by side (rows of both read as one), or whose words stand in
// two rows (their middles half a usual line apart) in a leaf that has
// another beside it (a word of the next row taken in). Leaves of lines that
// are level across the gutter are left alone (they are cut apart later).
// Lines centred in `claimed` boxes (the rows of tables) are no lines of text
// here, neither measured nor looked at.
std::vector<size_t> _blocks_read_across(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                        const std::vector<BoxF>& leaves, const std::vector<BoxF>& claimed = {});

// The leaves (indices, ascending) where the page's pass left a line's end
// unread: right of the line's last word, on its row, within the leaf and
// clear of every word of the page, the ink mask (255 on ink) shows at least
// two letters (pieces a half to one and a half letters tall and no wider
// than two letters once the rules of blanks are taken out). After a blank
// ("Заведующий складом ________ П. П. Орлова") Tesseract at times drops the
// name; the leaf read alone gives it.
std::vector<size_t> _blocks_with_unread_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                             const std::vector<BoxF>& leaves, const cv::Mat& ink, double char_h);

// The page's lines and words with every word whose centre lies in one of
// `blocks` replaced by `reread` (the blocks' own reading, in page pixels): a
// line keeps its words outside the blocks and goes when none is left. Lines
// are numbered again in the order their words come. When a line's words do
// not give its text back the page stays as it is.
TessLinesWords _splice_block_reading(const TessLinesWords& page, const std::vector<BoxF>& blocks,
                                     const TessLinesWords& reread);

// The blocks of the OCR image read in one Tesseract run, stacked one above
// the other on white, each with a small margin, and their lines and words put
// back in page pixels; a bar read from a rule at a crop's edge is no word.
// Nothing when the run fails.
std::optional<TessLinesWords> _read_blocks(const cv::Mat& image, const std::vector<BoxF>& blocks,
                                           const std::string& lang, int dpi);

// The page's reading with its blocks read across, and those with unread
// line ends, read again; leaves that overlap `claimed` boxes (tables,
// figures: their cells are read apart) keep the page's reading. Words read
// in the look-alike letters of the script the page is not written in are
// read again as the page's pass words are.
TessLinesWords _reread_misread_blocks(const TessLinesWords& page, const cv::Mat& image, const cv::Mat& ink,
                                      double char_h, const std::vector<BoxF>& leaves,
                                      const std::vector<BoxF>& claimed, const std::string& lang, int dpi);

}  // namespace orvanta::pagemind
