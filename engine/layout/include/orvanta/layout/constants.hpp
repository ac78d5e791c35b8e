// Module constants of the recognition engine and the settings it reads from the
// environment once, when it loads.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta {

inline constexpr int MIN_FONT_PT = 6;
inline constexpr int MAX_FONT_PT = 72;
inline constexpr double FONT_CALIBRATION = 1.4;
inline constexpr double ONNX_LINE_CALIBRATION = 1.0;
inline constexpr int WORD_CONF_FLOOR = 30;
inline constexpr int MIN_BLOCK_CONF = 35;
inline constexpr double ONNX_SKIP_MIN_CONF = 60.0;  // `_ONNX_SKIP_MIN_CONF`

// Orientation gate.
inline constexpr int GATE_SIDE = 1000;        // `_GATE_SIDE`
inline constexpr double GATE_RATIO_H = 1.25;  // `_GATE_RATIO_H`
inline constexpr double GATE_MIN_INK = 0.005; // `_GATE_MIN_INK`
// Verification of low-confidence orientation answers.
inline constexpr int ROT_VERIFY_MIN = 12;        // `_ROT_VERIFY_MIN`
inline constexpr double ROT_VERIFY_GAIN = 2.0;   // `_ROT_VERIFY_GAIN`
inline constexpr int ROT_VERIFY_CONF = 60;       // `_ROT_VERIFY_CONF`
inline constexpr int ROT_VERIFY_SIDE = 1400;     // `_ROT_VERIFY_SIDE`
// Upside-down suspicion.
inline constexpr int FLIP_MIN_WORDS = 25;     // `_FLIP_MIN_WORDS`
inline constexpr double FLIP_WORDY = 0.32;    // `_FLIP_WORDY`

// The sizing values read from the ORVANTA_ variables when the engine loads.
struct EngineSettings {
  double MAX_RENDER_MPX = 16.0;   // ORVANTA_MAX_MPX; 0 or less: no cap
  double OSD_MIN_CONF = 2.0;      // ORVANTA_OSD_MIN_CONF; 0 or less: no OSD
  bool OSD_GATE = true;           // ORVANTA_OSDGATE, off only for "0"
  int PAGE_THREADS = 1;           // ORVANTA_PAGE_THREADS (`_PAGE_THREADS`)
  int PAGE_SLOTS = 1;             // ORVANTA_PAGE_SLOTS
  int INFLIGHT_N = 2;             // ORVANTA_PAGE_INFLIGHT (`_INFLIGHT_N`)
  bool ONNX_LAZY_REC = true;      // false when ORVANTA_ONNX_FULLREC is set
  std::vector<int> OCR_CPUS;      // ORVANTA_OCR_CPUS; empty: no binding
};

// Reads the settings from the current environment. The engine calls this once
// when it loads and keeps the result.
EngineSettings read_engine_settings();

}  // namespace orvanta
