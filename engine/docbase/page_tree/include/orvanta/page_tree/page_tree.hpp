// The page tree of a PDF as far as it can be walked. A file may claim any
// page count (/Count 2147483647 over one real page), hold a loop in its tree,
// or count its subtrees wrongly; the PDF library believes those counts. This
// walk counts only the pages it reaches, each tree node once, and rebuilds a
// tree that disagrees with what it holds as one flat list of those pages, in
// memory only, so that the library's own page lookups find exactly them.
//
// Shared by every piece of the program that opens PDFs with its own copy of
// MuPDF (the PDF layer and the page patch tool).
#pragma once

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

namespace orvanta::page_tree {

struct TreeCheck {
  int pages = 0;     // the pages reached, in page order
  long long claimed = 0;  // the count the tree's root states
  bool mended = false;    // the tree disagreed with what it holds and was rebuilt
};

// Walks the document's page tree right after it is opened, before any page
// is loaded. Throws nothing: a tree that cannot be read at all gives 0 pages.
// Needs a context of the calling thread; uses no other state.
TreeCheck check_page_tree(fz_context* ctx, pdf_document* doc);

}  // namespace orvanta::page_tree
