// Picture files read within a pixel budget. A small file may hold a picture
// of a billion pixels (a 30000 x 30000 white PNG is under a megabyte): its
// size is read from the header first, and a picture over the budget is read
// reduced while it is decoded, or refused, never decoded whole and shrunk
// afterwards.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <opencv2/core/mat.hpp>

namespace orvanta {

// What a picture file's header says.
struct PictureInfo {
  std::string format;  // "JPEG", "PNG", "TIFF", "BMP", "WEBP", "PNM"
  long long width = 0;
  long long height = 0;
  int frames = 1;      // pictures in the file (the frames of a TIFF)
  // How the stored pixels are turned to stand upright, as the file's Exif
  // data records it (JPEG, PNG): 1 as stored, 2 mirrored, 3 half a turn, 4
  // upside-down mirror, 5 mirrored on the main diagonal, 6 a quarter turn
  // clockwise, 7 mirrored on the other diagonal, 8 a quarter turn
  // anticlockwise. A TIFF's own orientation is its decoder's business.
  int orientation = 1;
  // The file's Exif data names the camera that took it (its maker).
  bool camera = false;
  double pixels() const { return double(width) * double(height); }
};

// The header of a picture file of one of the formats above; nothing for other
// bytes or a header that cannot be read. Decodes no pixels.
std::optional<PictureInfo> probe_picture(std::string_view bytes);

// A picture the budget does not allow and its format cannot read reduced.
class PictureTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A part of a stored picture, in its pixels.
struct PictureArea {
  long long x = 0;
  long long y = 0;
  long long width = 0;
  long long height = 0;
};

// The picture stands upright: the file's orientation is applied, and every
// size and area below is of the upright picture.
struct DecodedPicture {
  cv::Mat image;       // 8-bit RGB, RGBA or grey (RGB order); 16-bit kept when read whole
  PictureInfo info;    // of the file (upright); width and height before any reduction
  int reduced_by = 1;  // the picture is 1/reduced_by of its stored size each way
  PictureArea area;    // the part of the (upright) picture that `image` shows
  // The file is broken or cut short: `image` holds what could be decoded (a
  // PNG's or TIFF's missing rows come out white, a JPEG's grey).
  bool damaged = false;
};

// The pixels a picture may have to be decoded whole under the megapixel cap
// of the page steps (max_mpx <= 0: no cap): four times the cap, so that an
// ordinary photo is still shrunk by the steps' own resampling; 100 million
// without a cap.
double whole_decode_pixels(double max_mpx);

// The first picture of the file, turned upright as its orientation says
// (whatever the rest of the arguments ask: every reader of a picture file
// sees the same picture). One with at most `max_pixels` pixels is
// decoded whole (`unchanged`: in the depth and channels the file stores,
// else as 8-bit RGB); a larger JPEG, PNG or TIFF is read at a whole fraction
// of its size that fits, averaged while it is decoded; a larger picture of
// another format throws PictureTooLarge. A large PNG or TIFF whose marks come
// out smaller than SMALL_MARK_PX so reduced, and whose ink takes up a part of
// it, is read as that part alone (`area`), at the finest fraction that fits. A JPEG or PNG that is cut short or damaged gives what
// decodes, and says so (`damaged`). Bytes that are no picture, or a picture
// broken beyond reading, give an empty image. `name` names the file in
// messages.
DecodedPicture decode_picture(std::string_view bytes, double max_pixels, bool unchanged, const std::string& name);

// The median height, in pixels, of the marks of a picture (RGB, RGBA or
// grey): the connected spots that stand out from its paper, its commonest
// grey. A page of text is mostly letters, so this is about its letter
// height; 0 for a blank picture.
int typical_mark_height(const cv::Mat& picture);
// Marks lower than this are hard to read: below it a reduced picture's ink is
// read again more finely where the budget allows.
inline constexpr int SMALL_MARK_PX = 12;

// Whether a JPEG or PNG file is cut short or damaged: a JPEG that does not
// decode to its end without a warning, a PNG with a chunk whose checksum does
// not match or that ends before its last chunk. False for other formats.
bool picture_damaged(std::string_view bytes);

// "Изображение «name» слишком велико для распознавания: W × H точек".
std::string too_large_picture_message(const std::string& name, const PictureInfo& info);

}  // namespace orvanta
