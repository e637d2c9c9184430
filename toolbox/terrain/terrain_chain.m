function mk = terrain_chain(walker, sigma, opts)
% TERRAIN_CHAIN  Mean first-passage time of the planar walker on rough terrain, by a Markov chain.
%
%   mk = terrain_chain(walker, sigma, opts) builds the Markov chain of
%   the step map over the mid-swing states that walkers on terrain sigma
%   visit (see help tavik_walk, Rough terrain, 'markov') and returns
%   lambda2, mfpt = 1/(1 - lambda2), mean_from_gait (what terrain_walkers
%   measures), the metastable distribution and the cost (seconds,
%   megabytes). sigma is the standard deviation of the footfall heights, a
%   length (m when L is in m). opts: tavik_walk's options (ChainTol,
%   ChainRefine among them) plus Seed [1], Gait [the walker's own gait:
%   terrain_gait_guess], Nodes, Heights, Explorers (the engine's mesh when not given:
%   Nodes 16000 below sigma = 1.75e-3 L, 4000 above; Heights 24; Explorers
%   512; tavik_walk help, 'markov').
%
%   What the chain can be trusted with: the chain is solved again on the
%   refined mesh (twice the nodes, the same explorers), and adequate is
%   true only when the mean steps from the gait of the two agree within
%   ChainTol [0.05] of the refined one's (change), the refinement holds the
%   nodes it wanted, and on both meshes off_mesh (the probability per step
%   that the metastable walker survives onto a state outside the mesh, 8
%   cells or more from every node) is at most a quarter of the fall per
%   step, 1 - lambda2. Otherwise to_raise says which setting to raise
%   ('nodes', 'explorers' or 'explorers and nodes'), note says why and a
%   warning (tavik:chain) is issued: compare terrain_walkers. With
%   ChainRefine r, a mesh that is not adequate is replaced by its
%   refinement (twice the nodes, or twice the explorers and the nodes) up to
%   r times: the result is the last mesh checked (nodes_wanted, explorers),
%   with its refinement's figures (refined_mean_from_gait, refined_mfpt,
%   refined_nodes_wanted, refined_nodes, refined_explorers), refinements
%   (meshes solved after the first: a check each, and a fresh mesh where the
%   explorers were doubled) and chain_seconds (all of them). At 3
%   degrees (make terrain) the chain is adequate at 1.5 and 3 mm; at 2 and
%   2.5 mm twice the nodes move the mean by 10% and 6% (to_raise 'nodes'),
%   at 4 and 5 mm the explorers fall too soon to visit the states for 8000
%   nodes (to_raise 'explorers'); at 1 mm the walker leaves the mesh. A fall
%   rarer than the chain resolves (1 - lambda2 below 1e-9: sigma 0.3 mm and
%   smaller), a negative or non-finite mean or a solve that did not converge
%   is never 'completed': lambda2, mfpt, mean_from_gait are NaN and reason
%   says what happened and what to change.
%
%   See also terrain_walkers, terrain_main.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 3 || isempty(opts)
    opts = struct();
  end
  % the mesh's settings given, by their terrain fields' names; the engine's defaults otherwise
  mesh = struct();
  for name = {'Nodes', 'Heights', 'Explorers'}
    if isfield(opts, name{1})
      mesh.(lower(name{1})) = opts.(name{1});
      opts = rmfield(opts, name{1});
    end
  end
  [terrain, opts] = tavik_internal.terrain_split_options(opts, walker.params, walker.kind);
  for name = fieldnames(mesh)'
    terrain.(name{1}) = mesh.(name{1});
  end
  terrain.sigma = sigma;
  clock = tic;
  mk = tavik_internal.call_engine('terrain_chain', 'terrain', walker.kind, walker.params, 'markov', terrain, opts);
  mk.seconds = toc(clock);
  if ~isempty(mk.note)
    warning('tavik:chain', 'terrain_chain: %s', mk.note);
  end
end
