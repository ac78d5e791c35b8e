// Shared helpers of the ruleframe tests: drawings built by hand, switches set
// for one scope, and fixture pages written from content streams.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace rf_test {

using orvanta::docbase::DrawingItem;
using orvanta::docbase::DrawingPath;

inline DrawingPath line(double x1, double y1, double x2, double y2) {
  DrawingPath d;
  d.items.push_back(DrawingItem{"l", {x1, y1}, {x2, y2}, {}});
  d.rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return d;
}

inline DrawingPath rect(double x0, double y0, double x1, double y1, bool fill = false, bool stroke = true,
                        std::optional<std::vector<double>> color = std::nullopt) {
  DrawingPath d;
  d.items.push_back(DrawingItem{"re", {}, {}, {x0, y0, x1, y1}});
  d.rect = {x0, y0, x1, y1};
  d.fill = fill;
  d.stroke = stroke;
  d.fill_color = std::move(color);
  return d;
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A one-page PDF with this content stream (PDF user space, y upwards).
inline std::unique_ptr<orvanta::docbase::Doc> pdf_page(const std::string& content, double width = 595,
                                                        double height = 842) {
  docbase_fixtures::FixturePage p;
  p.width = width;
  p.height = height;
  p.content = content;
  return orvanta::docbase::open_pdf_bytes(docbase_fixtures::make_pdf({p}), "ruleframe-test.pdf");
}

// Content for a stroked grid: column edges xs and row edges ys in page
// coordinates (y downwards) on a page of the given height.
inline std::string grid_content(const std::vector<double>& xs, const std::vector<double>& ys, double page_h) {
  std::string s = "0.5 w 0 G\n";
  auto num = [](double v) { return std::to_string(v); };
  for (double y : ys) s += num(xs.front()) + " " + num(page_h - y) + " m " + num(xs.back()) + " " + num(page_h - y) + " l S\n";
  for (double x : xs) s += num(x) + " " + num(page_h - ys.front()) + " m " + num(x) + " " + num(page_h - ys.back()) + " l S\n";
  return s;
}

}  // namespace rf_test
