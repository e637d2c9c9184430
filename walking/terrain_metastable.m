function mc = terrain_metastable(mc, settle)
% TERRAIN_METASTABLE  The metastable walker's mean steps before the fall, from a Monte Carlo.
%
%   mc = terrain_metastable(mc, settle) adds to a Monte Carlo's record
%   (steps: each walker's steps before the fall) settle, metastable =
%   mean(steps - settle | steps >= settle) + 1 and metastable_stderr,
%   over the walkers that took at least settle steps (see terrain_walkers).
%   One place for the local and the cluster's Monte Carlo, the same bits.

% SPDX-License-Identifier: BSD-3-Clause

  settled = mc.steps(mc.steps >= settle);
  mc.settle = settle;
  mc.metastable = mean(settled - settle) + 1;
  mc.metastable_stderr = std(settled) / sqrt(max(numel(settled), 1));
end
