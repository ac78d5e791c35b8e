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
#include "reread/reread.hpp"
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

// The blocks read across, and those with unread line ends, as requests: each
// leaf's box of the page with a small margin. Leaves that overlap `claimed`
// boxes (tables, figures: their cells are read apart) keep the page's
// reading.
std::vector<RereadRequest> _block_requests(const TessLinesWords& page, const cv::Mat& page_grey, const cv::Mat& ink,
                                           double char_h, const std::vector<BoxF>& leaves,
                                           const std::vector<BoxF>& claimed);

// The words a block read on its own keeps (its floor words are `floor`): its
// fresh reading, guarded, unless that reads clearly worse than the floor's,
// BLOCK_POORER_BY less surely or with less than BLOCK_MIN_LETTERS_KEPT of the
// floor's letters and digits. Nothing when the block keeps its reading.
inline constexpr double BLOCK_POORER_BY = 0.1;
inline constexpr double BLOCK_MIN_LETTERS_KEPT = 0.8;
std::optional<std::vector<TessWord>> _block_verdict(const std::vector<TessWord>& floor,
                                                    const std::vector<TessWord>& fresh);

}  // namespace orvanta::pagemind
