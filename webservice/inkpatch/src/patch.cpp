// Painting edits into a page image. The repainting engine is not part of this
// build yet: no edit is applied and the image stays as it is, so the render
// and apply commands report 0 applied edits.
#include "detail.hpp"

namespace orvanta::inkpatch {

int _patch_page(cv::Mat& img, const std::vector<PatchPayload>& edits) {
  (void)img;
  (void)edits;
  return 0;
}

}  // namespace orvanta::inkpatch
