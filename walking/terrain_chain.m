function mk = terrain_chain(walker, sigma, opts)
% TERRAIN_CHAIN  Mean first-passage time of the planar walker on rough terrain, by a Markov chain.
%
%   mk = terrain_chain(walker, sigma, opts) builds the Markov chain of
%   the step map over the mid-swing states that walkers on terrain sigma
%   visit (see help tavik_walk, Rough terrain, 'markov') and returns
%   lambda2, mfpt = 1/(1 - lambda2), mean_from_gait (what terrain_walkers
%   measures), the metastable distribution and the cost (seconds,
%   megabytes). opts: tavik_walk's options plus Seed [1], Gait, Nodes
%   [16000 below sigma = 1.75e-3 L, 4000 above: the meshes that agree with
%   the Monte Carlo within 10%], Heights [24], Explorers [512].
%
%   See also terrain_walkers, terrain_main.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3 || isempty(opts)
    opts = struct();
  end
  chain = struct('Nodes', [], 'Heights', 24, 'Explorers', 512);
  for name = fieldnames(chain)'
    if isfield(opts, name{1})
      chain.(name{1}) = opts.(name{1});
      opts = rmfield(opts, name{1});
    end
  end
  if isempty(chain.Nodes)
    chain.Nodes = 4000 + 12000 * (sigma < 1.75e-3 * walker.params.L);
  end
  [terrain, opts] = terrain_split_options(opts);
  terrain.sigma = sigma;
  terrain.nodes = chain.Nodes;
  terrain.heights = chain.Heights;
  terrain.explorers = chain.Explorers;
  clock = tic;
  mk = tavik_walk('terrain', 'planar', walker.params, 'markov', terrain, opts);
  mk.seconds = toc(clock);
end
