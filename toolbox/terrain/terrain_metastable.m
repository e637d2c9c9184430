function mc = terrain_metastable(mc, settle)
% TERRAIN_METASTABLE  The metastable walker's mean steps before the fall, from a Monte Carlo.
%
%   mc = terrain_metastable(mc, settle) adds to a Monte Carlo's record
%   (steps: each walker's steps before the fall, fell) settle, metastable
%   = mean(steps - settle | steps >= settle) + 1 and metastable_stderr,
%   over the walkers that took at least settle steps (see terrain_walkers).
%   With censored walks among them (still walking at MaxSteps), the
%   estimate of a constant fall rate instead: m = (steps walked after
%   settle) / falls, metastable = m + 1, metastable_stderr =
%   sqrt(m (m + 1) / falls) (NaN with no fall).
%   One place for the local and the cluster's Monte Carlo, the same bits.

% SPDX-License-Identifier: BSD-3-Clause

  here = mc.steps >= settle;
  settled = mc.steps(here);
  mc.settle = settle;
  fell = mc.fell(here);
  if all(fell)
    mc.metastable = mean(settled - settle) + 1;
    mc.metastable_stderr = std(settled) / sqrt(max(numel(settled), 1));
  else
    falls = sum(fell);
    m = sum(settled - settle) / falls;
    mc.metastable = m + 1;
    mc.metastable_stderr = sqrt(m * (m + 1) / falls);
    if falls == 0
      mc.metastable = NaN;
      mc.metastable_stderr = NaN;
    end
  end
end
