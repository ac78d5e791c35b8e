// Test fixtures written byte by byte: a PDF from its numbered objects, and a
// PNG streamed row by row (so a picture far larger than a test's memory costs
// only its compressed bytes). Header-only, for the tests of every library.
#pragma once

#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvanta::testing {

// A PDF file whose object i + 1 is objs[i] (the catalogue is object 1), with
// its cross-reference table and trailer.
inline std::string pdf_of_objects(const std::vector<std::string>& objs, const std::string& header = "%PDF-1.4\n") {
  std::string out = header;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace detail {
inline void png_append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
inline void png_no_flush(png_structp) {}
}  // namespace detail

// An 8-bit PNG of the libpng colour type, written row by row: row(y, buffer)
// fills each row (every pass of an interlaced picture asks for all rows). A
// palette picture gets white and red as its colours 0 and 1.
inline std::string streamed_png(int w, int h, int colour_type, bool interlaced,
                                const std::function<void(int, std::vector<unsigned char>&)>& row) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, detail::png_append, detail::png_no_flush);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{255, 255, 255}, {200, 0, 0}};
    png_set_PLTE(png, info, palette, 2);
  }
  // Run-length coding: quick, and uniform rows shrink to almost nothing.
  png_set_compression_strategy(png, 3);
  png_write_info(png, info);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  std::vector<unsigned char> buf(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      row(y, buf);
      png_write_row(png, buf.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace orvanta::testing
