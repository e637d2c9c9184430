// SPDX-License-Identifier: BSD-3-Clause
// Every walker kind's description reached from the kind, or from a walker with its record:
// visitWalker's switch has no default and std::visit takes each alternative of WalkerRecord, so a
// kind without a description does not compile. Internal to the engine.
#pragma once

#include <utility>
#include <variant>

#include "planar_ab_walker.h"
#include "walker_description.h"

namespace engine {

static_assert(static_cast<std::size_t>(stateSize(PlanarWalker::kind)) == PlanarWalker::kFull &&
                  static_cast<std::size_t>(stateSize(SpatialWalker::kind)) ==
                      SpatialWalker::kFull &&
                  static_cast<std::size_t>(stateSize(PlanarABWalker::kind)) ==
                      PlanarABWalker::kFull,
              "engine.h's state sizes are the descriptions'");

namespace detail {
// The description of a walker's record.
template <class Params>
struct DescriptionOf;
template <>
struct DescriptionOf<PlanarParams> {
  using type = PlanarWalker;
};
template <>
struct DescriptionOf<SpatialParams> {
  using type = SpatialWalker;
};
template <>
struct DescriptionOf<PlanarABParams> {
  using type = PlanarABWalker;
};
}  // namespace detail

// f(PlanarWalker{}), f(SpatialWalker{}) or f(PlanarABWalker{}) for the walker kind.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
template <class F>
decltype(auto) visitWalker(WalkerKind kind, F&& f) {
  switch (kind) {
    case WalkerKind::Planar:
      return f(PlanarWalker{});
    case WalkerKind::Spatial:
      return f(SpatialWalker{});
    case WalkerKind::PlanarAB:
      return f(PlanarABWalker{});
  }
  return f(PlanarWalker{});  // not reached: kind is one of the above
}
#pragma GCC diagnostic pop

// f(D{}, params) for the walker's description D and its record.
template <class W, class F>
decltype(auto) visitWalker(W& walker, F&& f) {
  return std::visit(
      [&](auto& params) -> decltype(auto) {
        using D = typename detail::DescriptionOf<std::decay_t<decltype(params)>>::type;
        return f(D{}, params);
      },
      walker.record);
}

}  // namespace engine
