/*
 * Hands callers one static table of pointers to the library's calls, led by the interface number
 * 2, so a loader has to resolve only one C-named symbol.
 */
#include "orvanta/blankforms/blankforms.hpp"

extern "C" const orvanta::blankforms::BlankformsApi* orvanta_blankforms_api() {
  namespace b = orvanta::blankforms;
  static const b::BlankformsApi api{2,
                                    &b::classify,
                                    &b::extract,
                                    &b::header_fields_from_words,
                                    &b::scan_table_spec,
                                    &b::extract_upd,
                                    &b::page_words_from_tess};
  return &api;
}
