% PLANAR_AB_FIGURES  The planar_ab walker's gait and first period doubling at three mass positions.
%
%   octave-cli --no-history tools/planar_ab_figures.m (after make plugins) prints, for the leg
%   mass at a/L = 0.3, 0.5 and 0.7 of the leg from the foot (the other parameters the engine's
%   defaults: M 5 kg, Mp 10 kg, L 1 m, I 0, slope 3 degrees), the period-one gait (x, step time,
%   step length, spectral radius) and the first period doubling along the slope, as a Markdown
%   table: the figures of docs/planar_ab.md. Each gait is found on the native engine
%   (find_fixed_point), then followed along the slope (continue_gait) down to 0.5 degrees and
%   from there up to 8 degrees, where the first doubling on the way is reported.

% SPDX-License-Identifier: BSD-3-Clause

root = fileparts(fileparts(mfilename('fullpath')));
addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'toolbox'));
tavik_path();
deg = pi / 180;
fprintf('| a/L | x (stance angle, stance rate, swing rate) | step time (s) | step length (m) | spectral radius | first doubling (deg) |\n');
fprintf('|---|---|---|---|---|---|\n');
for position = [0.3, 0.5, 0.7]
  walker = planar_ab_walker('a', position);
  fp = find_fixed_point(walker, [-0.27; 1.09; 0.38]);
  % the gait on a shallow slope, then the branch up the slope from there
  [down, ~] = continue_gait(walker, 'slope', (3:-0.25:0.5) * deg, fp.x, 'Progress', false);
  [~, up] = continue_gait(walker_with(walker, 'slope', 0.5 * deg), 'slope', (0.5:0.1:8) * deg, ...
                          down(end).x, 'Progress', false);
  if isempty(up.doubling) || ~up.doubling.found
    doubling = 'none up to 8';
  else
    doubling = sprintf('%.6f', up.doubling.value / deg);
  end
  fprintf('| %.1f | %.6f, %.6f, %.6f | %.6f | %.6f | %.6f | %s |\n', position, fp.x, fp.period, ...
          fp.step_length, fp.spectral_radius, doubling);
end
