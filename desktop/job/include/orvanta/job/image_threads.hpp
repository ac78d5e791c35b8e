#pragma once

namespace orvanta::job {

// Gives OpenCV's parallel regions `threads` threads, with the calling thread
// working through each region first: the pool is woken only for a region that
// is still unfinished after a short while. Most of a page's regions run on
// small crops and end before waking a thread would pay; waking the pool for
// each of them costs system time (wake-ups, idle workers spinning) and buys no
// wall time. A region is cut into the same stripes either way, so results do
// not depend on which thread runs them.
void install_image_threads(int threads);

}  // namespace orvanta::job
