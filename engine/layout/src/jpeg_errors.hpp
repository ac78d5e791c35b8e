// libjpeg's errors for this library's readers: an error jumps back to the
// reader's setjmp, messages are counted (warnings) instead of printed.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace orvanta::detail {

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  int warnings = 0;
};

inline void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Level -1 is a warning (cut data, bad Huffman codes, missing markers); the
// other levels are trace messages.
inline void jpeg_count(j_common_ptr cinfo, int level) {
  if (level < 0) ++reinterpret_cast<JpegErrors*>(cinfo->err)->warnings;
}

// Sets up `err` as the decompressor's error handler; call before
// jpeg_create_decompress, then setjmp(err.jump).
inline void use_jpeg_errors(jpeg_decompress_struct& cinfo, JpegErrors& err) {
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_count;
}

}  // namespace orvanta::detail
