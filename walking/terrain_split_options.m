function [terrain, opts] = terrain_split_options(opts)
% TERRAIN_SPLIT_OPTIONS  The terrain fields (Seed, Gait) of an options struct, and the rest.
%
%   [terrain, opts] = terrain_split_options(opts): terrain.gait (Gait, or
%   the 3 degree walker's gait as a guess) and terrain.seed (Seed [1]);
%   opts keeps the engine's options.

% SPDX-License-Identifier: BSD-3-Clause

  terrain = struct('gait', [-0.2710; 1.0924; 0.3774], 'seed', 1);
  if isfield(opts, 'Gait')
    terrain.gait = opts.Gait(:);
    opts = rmfield(opts, 'Gait');
  end
  if isfield(opts, 'Seed')
    terrain.seed = opts.Seed;
    opts = rmfield(opts, 'Seed');
  end
end
