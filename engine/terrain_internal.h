// What the terrain's step, walkers and Markov chain share: the walker that meets its footfall dh
// above the stance foot, and the indexed work of a batch. Internal to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "step_internal.h"
#include "terrain.h"

namespace engine::detail {

// The planar walker whose next footfall lies dh above the stance foot: its guard is the swing
// foot's height above that footfall, so the swing integrator's heel-strike event (first downward
// crossing with the foot MinAhead ahead) places the contact there unchanged.
struct TerrainModel : PlanarModel {
  double dh;
  TerrainModel(const PlanarParams& params, long* counter, double footfall)
      : PlanarModel(params, counter), dh(footfall) {}
  double guard(const Vec<5>& q) const { return PlanarModel::guard(q) - dh; }
};

// Runs work(i) for i in [0, count) on worker threads that take the next index; the calling thread
// only waits and reports progress, and a false from progress stops the workers taking new items.
// Returns false when cancelled.
template <class Work>
bool runIndexed(std::size_t count, const Settings& settings, const Progress& progress,
                const Work& work) {
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable finished;
  const auto worker = [&] {
    while (!cancel.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      work(i);
      if (done.fetch_add(1) + 1 == count) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_one();
      }
    }
  };
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(batchThreads(settings)), count);
  std::vector<std::thread> threads;
  try {
    for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back(worker);
  } catch (...) {
    // fewer threads than asked: the ones started carry the work
  }
  bool goOn = true;
  const auto report = [&] {
    try {
      return !progress || progress(done.load(), count);
    } catch (...) {
      return false;
    }
  };
  if (threads.empty()) {
    auto last = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count && goOn; ++i) {
      work(i);
      done.fetch_add(1);
      const auto now = std::chrono::steady_clock::now();
      if (std::chrono::duration<double>(now - last).count() >= settings.ProgressInterval) {
        goOn = report();
        last = now;
      }
    }
  } else {
    const auto interval = std::chrono::duration<double>(settings.ProgressInterval);
    std::unique_lock<std::mutex> lock(mutex);
    while (done.load() < count) {
      finished.wait_for(lock, interval, [&] { return done.load() >= count; });
      if (done.load() >= count) break;
      lock.unlock();
      const bool keep = report();
      lock.lock();
      if (!keep) {
        goOn = false;
        cancel.store(true);
        break;
      }
    }
    lock.unlock();
    for (auto& t : threads) t.join();
  }
  if (progress) report();
  return goOn;
}

}  // namespace engine::detail
