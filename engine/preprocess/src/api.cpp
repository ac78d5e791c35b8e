#include "orvanta/preprocess/preprocess.hpp"

extern "C" const orvanta::preprocess::PreprocessApi* orvanta_preprocess_api() {
  static const orvanta::preprocess::PreprocessApi api{1};
  return &api;
}
