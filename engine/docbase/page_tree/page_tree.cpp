#include "orvanta/page_tree/page_tree.hpp"

#include <climits>
#include <new>
#include <unordered_set>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace orvanta::page_tree {
namespace {

// MuPDF reports errors by longjmp: each helper keeps one MuPDF call (or a few)
// inside its own fz_try, and all C++ work stays outside.

// A node of the tree as MuPDF's page lookup judges it: a /Pages node, or one
// without /Type that has /Kids and no /MediaBox, is inner; everything else in
// a /Kids array, even a reference to nothing, stands for a page.
struct Node {
  pdf_obj* self = nullptr;  // resolved object; null for a broken reference
  bool inner = false;
  pdf_obj* kids = nullptr;
  int kids_len = 0;
  bool has_count = false;
  long long count = 0;
};

Node read_node(fz_context* ctx, pdf_obj* ref) {
  pdf_obj* volatile self = nullptr;
  volatile bool inner = false;
  pdf_obj* volatile kids = nullptr;
  volatile int len = 0;
  volatile bool has_count = false;
  volatile long long count = 0;
  fz_try(ctx) {
    self = pdf_resolve_indirect_chain(ctx, ref);
    if (pdf_is_dict(ctx, self)) {
      pdf_obj* type = pdf_dict_get(ctx, self, PDF_NAME(Type));
      pdf_obj* k = pdf_dict_get(ctx, self, PDF_NAME(Kids));
      inner = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                   : (k != nullptr && pdf_dict_get(ctx, self, PDF_NAME(MediaBox)) == nullptr);
      if (inner && pdf_is_array(ctx, k)) {
        kids = k;
        len = pdf_array_len(ctx, k);
      }
      pdf_obj* c = pdf_dict_get(ctx, self, PDF_NAME(Count));
      if (pdf_is_int(ctx, c)) {
        has_count = true;
        count = pdf_to_int64(ctx, c);
      }
    }
  }
  fz_catch(ctx) {
    // An object that cannot be read: a page that will not load.
    return Node{};
  }
  return Node{self, inner, kids, len, has_count, count};
}

pdf_obj* kid_at(fz_context* ctx, pdf_obj* kids, int i) {
  pdf_obj* volatile kid = nullptr;
  fz_try(ctx) { kid = pdf_array_get(ctx, kids, i); }
  fz_catch(ctx) { kid = nullptr; }
  return kid;
}

pdf_obj* tree_root(fz_context* ctx, pdf_document* doc) {
  pdf_obj* volatile root = nullptr;
  fz_try(ctx) { root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); }
  fz_catch(ctx) { root = nullptr; }
  return root;
}

// One node on the walk's own stack (the tree may be deeper than the thread's).
struct Frame {
  Node node;
  int next = 0;          // the next kid to visit
  long long before = 0;  // pages reached before this node
};

// The root's /Kids become `pages` and its /Count their number. The other
// nodes stay as they are: pages still find inherited attributes through
// their /Parent.
bool flatten(fz_context* ctx, pdf_document* doc, pdf_obj* root, const std::vector<pdf_obj*>& pages) {
  pdf_obj* volatile kids = nullptr;
  volatile bool ok = true;
  fz_try(ctx) {
    kids = pdf_new_array(ctx, doc, static_cast<int>(pages.size()));
    for (pdf_obj* p : pages) pdf_array_push(ctx, kids, p);
    pdf_dict_put(ctx, root, PDF_NAME(Kids), kids);
    pdf_dict_put_int(ctx, root, PDF_NAME(Count), static_cast<int64_t>(pages.size()));
  }
  fz_always(ctx) { pdf_drop_obj(ctx, kids); }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

TreeCheck check_page_tree(fz_context* ctx, pdf_document* doc) {
  TreeCheck out;
  pdf_obj* root_ref = tree_root(ctx, doc);
  const Node root = read_node(ctx, root_ref);
  if (!root.self || !root.inner) return out;
  out.claimed = root.has_count ? root.count : 0;
  try {
    // Each page as it stands in a /Kids array (a reference keeps the page's
    // identity for the lookup); a node is walked once however often it is
    // referenced, so neither a loop nor a tree of shared subtrees multiplies.
    std::vector<pdf_obj*> pages;
    std::unordered_set<pdf_obj*> seen{root.self};
    std::vector<Frame> stack{Frame{root, 0, 0}};
    bool wrong = !root.has_count;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= f.node.kids_len) {
        const long long reached = static_cast<long long>(pages.size()) - f.before;
        if (!f.node.has_count || f.node.count != reached) wrong = true;
        stack.pop_back();
        continue;
      }
      pdf_obj* ref = kid_at(ctx, f.node.kids, f.next++);
      const Node kid = read_node(ctx, ref);
      if (kid.inner) {
        if (!seen.insert(kid.self).second) {
          wrong = true;  // a loop, or a subtree listed twice
          continue;
        }
        stack.push_back(Frame{kid, 0, static_cast<long long>(pages.size())});
        continue;
      }
      if (pages.size() >= static_cast<size_t>(INT_MAX)) {
        wrong = true;
        continue;
      }
      pages.push_back(ref);
    }
    out.pages = static_cast<int>(pages.size());
    if (wrong) out.mended = flatten(ctx, doc, root.self, pages);
    // A tree that could not be rebuilt is still read only as far as it holds.
    if (wrong && !out.mended) out.pages = 0;
  } catch (const std::bad_alloc&) {
    out.pages = 0;
  }
  return out;
}

}  // namespace orvanta::page_tree
