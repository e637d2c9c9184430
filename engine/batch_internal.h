// SPDX-License-Identifier: BSD-3-Clause
// The indexed work of a batch, shared by the sweeps, the basins and the terrain's walkers and
// Markov chain: workers take the next index, the calling thread waits, reports progress and
// stops the batch when the caller's Progress says so. Internal to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine.h"

namespace engine::detail {

// How often the calling thread reports to Progress: often enough that a host's interrupt ends the
// batch at once, and far less often than any item takes.
inline constexpr double kPollSeconds = 0.1;

// Runs work(i, stop) for i in [0, count) on the workers; returns false when the progress callback
// cancelled the batch (items never started keep what their slots held; items running see `stop`
// set and end early).
template <class Work>
bool runIndexed(std::size_t count, const Settings& settings, const Progress& progress,
                const Work& work) {
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable finished;
  const auto worker = [&] {
    for (;;) {
      if (cancel.load(std::memory_order_relaxed)) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      work(i, cancel);
      if (done.fetch_add(1) + 1 == count) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_one();
      }
    }
  };

  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(batchThreads(settings)), count);
  std::vector<std::thread> threads;
  threads.reserve(wanted);
  try {
    for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back(worker);
  } catch (...) {
    // fewer threads than asked (the system refused more): carry on with those started
  }
  bool goOn = true;
  if (threads.empty()) {
    // no worker could be started: the calling thread does the work, reporting between items
    auto last = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count && goOn; ++i) {
      work(i, cancel);
      done.fetch_add(1);
      const auto now = std::chrono::steady_clock::now();
      if (progress && std::chrono::duration<double>(now - last).count() >= kPollSeconds) {
        goOn = progress(done.load(), count);
        last = now;
      }
    }
  } else {
    const auto interval = std::chrono::duration<double>(kPollSeconds);
    std::unique_lock<std::mutex> lock(mutex);
    while (done.load() < count) {
      finished.wait_for(lock, interval, [&] { return done.load() >= count; });
      if (done.load() >= count) break;
      if (progress) {
        lock.unlock();
        bool keep = true;
        try {
          keep = progress(done.load(), count);
        } catch (...) {
          keep = false;
        }
        lock.lock();
        if (!keep) {
          goOn = false;
          cancel.store(true);
          break;
        }
      }
    }
    lock.unlock();
    for (auto& t : threads) t.join();
  }
  if (progress) {
    try {
      progress(done.load(), count);
    } catch (...) {
    }
  }
  return goOn;
}

// The cells of a basin map, one walk a start on the workers: walkCell(i, stats, stop) walks start
// i into its cell. A start that is not finite is BadInput, a walk that throws SolverFailed, and a
// cell that is never started (the batch cancelled) stays Cancelled with period NaN. Fills the
// cells, the solver's work and the batch's status (Ok, or Cancelled).
template <class Start, class WalkCell>
void basinBatch(const std::vector<Start>& starts, const Settings& settings,
                const Progress& progress, BasinResult& r, const WalkCell& walkCell) {
  r.cells.resize(starts.size());
  for (BasinCell& cell : r.cells) {
    cell.period = NAN;
    cell.status = Status::Cancelled;
  }
  std::vector<SolverStats> stats(starts.size());
  const bool complete = runIndexed(starts.size(), settings, progress,
                                   [&](std::size_t i, const std::atomic<bool>& stop) {
                                     if (!std::all_of(starts[i].begin(), starts[i].end(),
                                                      [](double v) { return std::isfinite(v); })) {
                                       r.cells[i].status = Status::BadInput;
                                       return;
                                     }
                                     try {
                                       r.cells[i] = walkCell(i, stats[i], stop);
                                     } catch (...) {
                                       r.cells[i].status = Status::SolverFailed;
                                     }
                                   });
  for (const SolverStats& s : stats) accumulate(r.stats, s);
  r.status = complete ? Status::Ok : Status::Cancelled;
}

}  // namespace engine::detail
