#include "orvanta/neuroread/neuroread.hpp"

extern "C" const orvanta::neuroread::NeuroreadApi* orvanta_neuroread_api() {
  static const orvanta::neuroread::NeuroreadApi api{1};
  return &api;
}
