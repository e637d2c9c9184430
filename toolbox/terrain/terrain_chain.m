function mk = terrain_chain(walker, sigma, opts)
% TERRAIN_CHAIN  Mean first-passage time of the planar walker on rough terrain, by a Markov chain.
%
%   mk = terrain_chain(walker, sigma, opts) builds the Markov chain of
%   the step map over the mid-swing states that walkers on terrain sigma
%   visit (see help tavik_walk, Rough terrain, 'markov') and returns
%   lambda2, mfpt = 1/(1 - lambda2), mean_from_gait (what terrain_walkers
%   measures), the metastable distribution and the cost (seconds,
%   megabytes). sigma is the standard deviation of the footfall heights, a
%   length (m when L is in m). opts: tavik_walk's options plus Seed [1],
%   Gait [the walker's own gait: terrain_gait_guess], Nodes [16000 below sigma =
%   1.75e-3 m for L = 1 m, 4000 above], Heights [24], Explorers [512].
%
%   What the chain can be trusted with: with every result, off_mesh (the
%   probability per step that the metastable walker survives onto a state
%   outside the mesh, 8 cells or more from every node) and adequate (that
%   mass at most a quarter of the fall per step, 1 - lambda2); a mesh that
%   is not adequate comes with a note and a warning (tavik:chain): compare
%   terrain_walkers, or raise Explorers and Nodes. At 3 degrees the chain
%   is adequate at 1.5 and 3 mm, not at 1 mm (falls there come from states
%   the explorers did not visit: chain 1.4e6 steps against 2.6e5 by the
%   Monte Carlo) nor at 5 mm. A fall rarer than the chain resolves
%   (1 - lambda2 below 1e-9: sigma 0.3 mm and smaller), a negative or
%   non-finite mean or a solve that did not converge is never
%   'completed': lambda2, mfpt, mean_from_gait are NaN and reason says
%   what happened and what to change.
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
  [terrain, opts] = tavik_internal.terrain_split_options(opts, walker.params, walker.kind);
  terrain.sigma = sigma;
  terrain.nodes = chain.Nodes;
  terrain.heights = chain.Heights;
  terrain.explorers = chain.Explorers;
  clock = tic;
  mk = tavik_walk('terrain', walker.kind, walker.params, 'markov', terrain, opts);
  mk.seconds = toc(clock);
  if ~isempty(mk.note)
    warning('tavik:chain', 'terrain_chain: %s', mk.note);
  end
end
