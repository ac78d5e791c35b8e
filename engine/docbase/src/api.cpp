#include "orvanta/docbase/docbase.hpp"

extern "C" const orvanta::docbase::DocbaseApi* orvanta_docbase_api() {
  using namespace orvanta::docbase;
  static const DocbaseApi api{1, &tesseract_cmd, &set_tesseract_cmd};
  return &api;
}
