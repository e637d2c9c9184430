function [terrain, opts] = terrain_split_options(opts, params, kind)
% TERRAIN_SPLIT_OPTIONS  The terrain fields (Seed, Gait) of an options struct, and the rest.
%
%   [terrain, opts] = terrain_split_options(opts, params, kind): terrain.seed
%   (Seed [1]) and terrain.gait, the guess of the gait: Gait when given,
%   else the post-impact state that the walker of params (of kind, 'planar'
%   when not given) settles into
%   from a generic start (terrain_gait_guess); opts keeps the engine's
%   options.

% SPDX-License-Identifier: BSD-3-Clause

  terrain = struct('gait', [], 'seed', 1);
  if isfield(opts, 'Gait')
    terrain.gait = opts.Gait(:);
    opts = rmfield(opts, 'Gait');
  end
  if isfield(opts, 'Seed')
    terrain.seed = opts.Seed;
    opts = rmfield(opts, 'Seed');
  end
  if nargin < 3
    kind = 'planar';
  end
  if isempty(terrain.gait)
    terrain.gait = terrain_gait_guess(params, opts, kind);
  end
end
