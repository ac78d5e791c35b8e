/*
 * Hands out both exporters through one static table with C linkage.
 */
#include "orvanta/exporters/exporters.hpp"

extern "C" const orvanta::exporters::ExportersApi* orvanta_exporters_api() {
  namespace e = orvanta::exporters;
  static const e::ExportersApi api{2, &e::save_as_txt, &e::save_as_docx};
  return &api;
}
