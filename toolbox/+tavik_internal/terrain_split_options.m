function [terrain, opts] = terrain_split_options(opts, params, kind)
% TERRAIN_SPLIT_OPTIONS  The terrain fields (Seed, Gait) of an options struct, and the rest.
%
%   [terrain, opts] = terrain_split_options(opts, params, kind): terrain.seed
%   (Seed [1]) and terrain.gait, the guess of the gait: Gait when given,
%   else [] (the engine then finds the walker's own gait, followed from
%   the default walker's: see terrain_gait_guess); opts keeps the engine's
%   options. params and kind are not read (kept for the callers).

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
end
