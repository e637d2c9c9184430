function spatial_check(caller, walker)
% SPATIAL_CHECK  Stop before any run when a walker cannot be given to the spatial gait's functions.
%
%   spatial_check(caller, walker) checks, as walker_check does, that
%   walker is a walker record with finite parameters, and then that it is
%   the spatial walker ("spatial only"), that the engine (tavik_walk) is
%   built, and that the walker stands on a ramp: on level ground it has no
%   gait. Every message starts with the caller's name. For spatial_gait,
%   spatial_continue, spatial_controller, controlled_walk and roll_basin.

% SPDX-License-Identifier: BSD-3-Clause

  tavik_internal.walker_check(caller, walker);
  if ~strcmp(walker.kind, 'spatial')
    error('%s: spatial only: the %s walker has no roll (use spatial_walker)', caller, walker.kind);
  end
  tavik_internal.require_plugin(caller, 'tavik_walk');
  if walker.params.slope == 0
    error('%s: the spatial walker has no gait on level ground: give it a slope (rad)', caller);
  end
end
