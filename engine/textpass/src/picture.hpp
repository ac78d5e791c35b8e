// Picture files as the writers see them: pixels (RGB order), the format, the
// stated horizontal resolution, the JPEG coding, and the colour mode the file
// stores ("L", "RGB", "RGBA", "P", "CMYK", ...).
#pragma once

#include <filesystem>
#include <string>

#include <opencv2/core/mat.hpp>

#include "orvanta/textpass/textpass.hpp"

namespace orvanta::textpass {

struct PictureFile {
  // RGB, RGBA or grey (8 or 16 bits), first frame only, turned upright as
  // the file's orientation says (the picture recognition reads)
  cv::Mat image;
  // A picture far beyond the pixel cap is read reduced: image is 1/reduced_by
  // of the stored size each way (8 bits then), and stored_size is the file's.
  int reduced_by = 1;
  cv::Size stored_size;  // upright
  // The file's orientation (PictureInfo): at 1 its own pixels stand upright.
  int orientation = 1;
  std::string format;    // "JPEG", "PNG", "TIFF", "BMP", "GIF", "WEBP" or ""
  double dpi = 0;        // stated horizontal resolution; 0 when none
  bool progressive = false;
  std::string mode;      // the file's own colour mode
};

// Reads the picture file (its first frame) within the pixel budget of the
// cap. A missing or unreadable file, one that is not a picture, or one too
// large to read, throws std::runtime_error naming it.
PictureFile open_picture(const std::filesystem::path& path);

// The colour mode of a picture in memory: "L", "RGB", "RGBA", "I;16", ...
std::string picture_mode(const cv::Mat& image);
// An 8-bit RGB copy (grey spread, alpha dropped, 16 bits scaled).
cv::Mat to_rgb(const cv::Mat& image);
// JPEG with optimised Huffman tables; RGB or grey input.
Bytes encode_jpeg(const cv::Mat& image, int quality);
// The whole file.
Bytes read_file_bytes(const std::filesystem::path& path);

}  // namespace orvanta::textpass
