// How long the window tests wait for an event (a worker's answer, a thread's
// signal, a process group's end). The waits return as soon as the event
// happens; the bound only keeps a real hang from blocking the run, and is
// generous because a fully loaded machine may take minutes to schedule a
// worker.
#pragma once

namespace orvanta::shell::tests {

inline constexpr int EVENT_WAIT_MS = 300000;

}  // namespace orvanta::shell::tests
