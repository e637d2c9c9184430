% CASCADE_MAIN  The default planar walker's road to chaos along the slope, branch by branch.
%
%   Run from the repository root (make cascade):
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; cascade_main"
%   On the native engine: follows the period-one gait from 4.2 degrees and,
%   from each period doubling, the branch of twice the period (gait_cascade),
%   printing each doubling to ParamTol (1e-9 rad) beside the published values
%   and the brackets of the engine's own sweep, with the ratios of the
%   spacings; then sweeps 4.2 to 5.1 degrees with the largest Lyapunov
%   exponent at every slope and writes build/sweep/cascade.png: the sweep's
%   points, the followed branches (stable solid, unstable dashed) and the
%   Lyapunov panel. TAVIK_CASCADE_DOUBLINGS (default 5) sets how many
%   doublings are followed.

% SPDX-License-Identifier: BSD-3-Clause

cascade_clock = tic;
outdir = fullfile('build', 'sweep');
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
tavik_internal.require_plugin('cascade_main', 'tavik_walk');
deg = pi / 180;
doublings = tavik_internal.env_number('TAVIK_CASCADE_DOUBLINGS', 5, @(v) v >= 1 && v <= 12 && v == round(v), ...
                       'a whole number from 1 to 12', 'cascade_main');
walker = planar_walker('slope', 3 * deg);
x3 = [-0.27; 1.09; 0.38];
opts = struct('Progress', false);

fprintf('period-doubling cascade of the default walker (M %g, Mp %g, L %g) along the slope:\n', ...
        walker.params.M, walker.params.Mp, walker.params.L);
% the period-one gait from 3 degrees to where the picture starts, and on to its end
branch = tavik_walk('continue', 'planar', walker.params, 'slope', [3, 5.1, 0.05] * deg, x3, ...
                   struct('Progress', false, 'OnRange', true));
x42 = branch.x(:, find(branch.values >= 4.2 * deg - 1e-12, 1));
c = gait_cascade(walker, 'slope', [4.2, 5.1, 0.1] * deg, x42, doublings, opts);
fprintf('[%5.1f s] %d doublings found (%s), %d gait solves\n', toc(cascade_clock), ...
        numel(c.doublings), c.reason, c.evaluations);
% read from the figures of Goswami, Thuilot and Espiau's account, and the engine's sweep
% started on the gait at each slope (0.001 degree apart, 512 steps)
published = {'4.37', '4.9', '5.01', '-', '-'};
bracket = {'4.391 - 4.392', '4.913 - 4.914', '5.012 - 5.013', '5.033 - 5.034', '-'};
fprintf('\n  %-10s %-16s %-12s %-16s %-10s %s\n', 'period', 'doubling (deg)', 'published', ...
        'sweep bracket', 'ratio', 'multipliers |λ| at it');
for n = 1:numel(c.doublings)
  k = c.gaits(n).period;
  ratio = '';
  if n >= 3
    ratio = sprintf('%.4f', c.ratios(n - 2));
  end
  pub = '-'; br = '-';
  if n <= numel(published), pub = published{n}; br = bracket{n}; end
  fprintf('  %-10s %-16.9f %-12s %-16s %-10s %s\n', sprintf('%d -> %d', k, 2 * k), ...
          c.doublings(n) / deg, pub, br, ratio, sprintf('%.4f ', abs(c.gaits(n).eigs)));
end
fprintf('  no detectable period above 5.04 deg (published); Feigenbaum''s constant 4.6692\n');
fprintf('  (the sweep brackets sit a little early at 4.914: there a walk settles slowly onto\n');
fprintf('  the period-2 gait, whose multiplier is -0.9997)\n');

% the sweep, with the largest Lyapunov exponent of each slope's attractor
slopes = (4.2:0.002:5.1) * deg;
starts = interp1(branch.values, branch.x', slopes, 'pchip')';
fprintf('\n[%5.1f s] sweep of %d slopes with Lyapunov exponents (256 steps each)\n', ...
        toc(cascade_clock), numel(slopes));
s = tavik_walk('sweep', 'planar', walker.params, 'slope', slopes, starts, ...
               struct('Progress', false, 'LyapunovSteps', 256));
fprintf('[%5.1f s] largest Lyapunov exponent at a few slopes (from 600 steps off the gait, then 2048):\n', ...
        toc(cascade_clock));
fprintf('  %-12s %-22s %-22s %s\n', 'slope (deg)', 'per step', 'per second', 'attractor');
for sd = [3, 4.6, 4.95, 5.02, 5.036, 5.045, 5.08]
  at = walker;
  at.params.slope = sd * deg;
  x = interp1(branch.values, branch.x', sd * deg, 'pchip')' + [1e-4; 0; 0];
  l = lyapunov_exponent(at, x, [600, 2048], opts);
  kind = 'chaotic';
  if l.per_step < -3 * l.per_step_error
    kind = 'periodic';
  end
  fprintf('  %-12.3f %+.4f +- %-12.4f %+.4f +- %-12.4f %s\n', sd, l.per_step, l.per_step_error, ...
          l.per_second, l.per_second_error, kind);
end

results = struct('slope', num2cell(s.values), 'angles', num2cell(s.angles, 1));
lyap = struct('slope', s.values, 'exponent', s.lyapunov, 'error', s.lyapunov_error);
file = fullfile(outdir, 'cascade.png');
plot_bifurcation(results, file, c.doublings(1) / deg, [1000, 800], 'Branches', c, 'Lyapunov', lyap);
fprintf('[%5.1f s] wrote %s\n', toc(cascade_clock), file);
