#include "orvanta/exporters/exporters.hpp"

extern "C" const orvanta::exporters::ExportersApi* orvanta_exporters_api() {
  static const orvanta::exporters::ExportersApi api{1};
  return &api;
}
