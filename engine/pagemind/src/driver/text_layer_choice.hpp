// Which road a PDF page takes: its own text layer or recognition of its image.
#pragma once

#include "orvanta/docbase/pdf.hpp"

namespace orvanta::pagemind {

// True when the page is to be rebuilt from its own trustworthy text layer.
// `use_text_layer` is the caller's wish, `doc_garbled` the document's vote;
// the page's own gates (blank, garbled, outlined, stamp only) decide the rest.
bool _use_text_layer_path(docbase::Page& page, bool use_text_layer, bool doc_garbled);

}  // namespace orvanta::pagemind
