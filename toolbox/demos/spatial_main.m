% SPATIAL_MAIN  The default spatial walker's gait on a 3-degree ramp, and foot placement that holds it.
%
%   Run from the repository root (make spatial):
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; spatial_main"
%   On the native engine: finds the symmetric gait of the default walker
%   (spatial_walker: M 5 kg, Mp 10 kg, l 1 m, w 0.1 m) on a 3-degree ramp,
%   or on the nearest slope where Newton's method finds one, and prints it
%   with its Floquet multipliers and their modes; walks it passively from a
%   push in roll rate (it rolls over: the roll mode is unstable); designs
%   the LQR foot-placement controller on the step width and prints its gain
%   and the closed loop's multipliers; walks the same push under control;
%   and maps the roll basin (roll x roll rate) with and without the
%   controller on every core. Writes into build/spatial: spatial.png (the
%   controlled walk's roll, roll rate and widths, the passive walk's roll
%   beside), gait_roll.png (the gait's two steps), roll_basin.png (the
%   controlled roll basin) and spatial.gif (the controlled walk's first
%   eight steps from the front). TAVIK_SPATIAL_BASIN (default 41) sets the starts
%   per side of the basins' grid.

% SPDX-License-Identifier: BSD-3-Clause

spatial_clock = tic;
outdir = fullfile('build', 'spatial');
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
tavik_internal.require_plugin('spatial_main', 'tavik_walk');
deg = pi / 180;
n = tavik_internal.env_number('TAVIK_SPATIAL_BASIN', 41, @(v) v >= 2 && v <= 1001 && v == round(v), ...
               'a whole number from 2 to 1001', 'spatial_main');
quiet = struct('Progress', false);
% a multiplier as text: its real part alone when it is real
complex_text = @(z) {sprintf('%+.4f', real(z)), sprintf('%+.4f %+.4fi', real(z), imag(z))}{1 + (imag(z) ~= 0)};
both = {'unstable', 'stable'};
defaults = walk_options();

% the gait on 3 degrees, or on the nearest slope that has one (0.25 degrees apart, to 1 and 5)
g = [];
for sd = [3, 3 + reshape([-1; 1] * (0.25:0.25:2), 1, [])]
  walker = spatial_walker('slope', sd * deg);
  try
    g = spatial_gait(walker, [], quiet);
  catch err
    continue;   % no planar gait there to start from
  end
  if g.converged
    break;
  end
end
if isempty(g) || ~g.converged
  error('spatial_main: no spatial gait of the default walker found from 1 to 5 degrees');
end
p = walker.params;
fprintf('spatial gait of the default walker (M %g kg, Mp %g kg, l %g m, w %g m) on a %g deg ramp:\n', ...
        p.M, p.Mp, p.l, p.w, p.slope / deg);
fprintf('  post-impact x = [roll; stance angle; roll rate; stance rate; inter-leg rate]\n');
fprintf('                = [%s]\n', strjoin(arrayfun(@(v) sprintf('%.6f', v), g.x', ...
                                                     'UniformOutput', false), '; '));
fprintf('  step %.4f s (the cycle is two steps, mirrored), length %.4f m, speed %.4f m/s\n', ...
        g.period, g.step_length, g.speed);
fprintf('  Newton: %d iterations, residual max|S P(x) - x| = %.1e\n', g.iterations, g.residual);
fprintf('  Floquet multipliers (one step and the mirror), by mode:\n');
fprintf('    %-6s %-24s %-8s %s\n', 'mode', 'multiplier', '|λ|', 'roll share');
[~, order] = sort(abs(g.eigs), 'descend');
for k = order'
  fprintf('    %-6s %-24s %-8.4f %.2f\n', g.modes{k}, complex_text(g.eigs(k)), abs(g.eigs(k)), ...
          g.roll_weight(k));
end
fprintf('  %s: roll radius %.4f, pitch radius %.4f\n', g.stability, g.roll_radius, g.pitch_radius);

% a push sideways: the gait's roll rate and more
push = [0; 0; 0.05; 0; 0];
passive = struct('x', g.x, 'w', p.w, 'K', zeros(1, 5));
steps = 20;
alone = controlled_walk(walker, g.x, steps, passive, quiet);
free = controlled_walk(walker, g.x + push, steps, passive, quiet);
fprintf(['\npassive walks: from the gait itself, %s in step %d (its last digits'' error grows ' ...
         '%.3g-fold a step);\n'], alone.reason, alone.steps + 1, abs(g.eigs(order(1))));
fprintf('  pushed by %.2f rad/s in roll rate, %s in step %d\n', push(3), free.reason, free.steps + 1);

% the controller: LQR on the step width, the state weighted by I, the width by 1 m^-2
c = spatial_controller(walker, g.x, [], [], quiet);
fprintf('\nfoot-placement controller (LQR on the step width, Q = I, R = %g m^-2):\n', c.R);
fprintf('  dP/dw = [%s]\n', strjoin(arrayfun(@(v) sprintf('%.4f', v), c.Jw(:)', ...
                                             'UniformOutput', false), '; '));
fprintf('  K = [%s] (m per rad and per rad/s)\n', strjoin(arrayfun(@(v) sprintf('%.4f', v), ...
                                                               c.K, 'UniformOutput', false), ' '));
fprintf('  closed-loop multipliers |λ|: %s; radius %.4f (%s)\n', ...
        strtrim(sprintf('%.4f ', sort(abs(c.eigs_closed), 'descend'))), c.closed_radius, ...
        both{1 + c.stable_closed});
% the controlled walk: a thousand steps from the push that rolls the passive walker over, the
% width of every step recorded; its first steps again with their trajectories for the picture
held = controlled_walk(walker, g.x + push, 1000, c, quiet);
fprintf('controlled walk from the same push: %s, %d steps; roll within %.4f rad,\n', ...
        held.reason, held.steps, max(abs(held.roll)));
fprintf('  widths %.4f to %.4f m (mean %.4f, sd %.4f), off the gait by %.1e at the end\n', ...
        held.width_min, held.width_max, held.width_mean, held.width_std, held.deviation(end));
walked = controlled_walk(walker, g.x + push, steps, c, quiet, 'KeepTrajectory', true);

% the roll basins, passive and controlled, on every core
% the plane of roll and roll rate through the gait
rolls = g.x(1) + linspace(-0.1, 0.1, n);
rates = g.x(3) + linspace(-0.5, 0.5, n);
bopts = struct('MaxSteps', 64, 'Progress', true);
open_map = roll_basin(walker, rolls, rates, bopts);
held_map = roll_basin(walker, rolls, rates, c, bopts);
share = @(m) 100 * mean(m.outcome(:) == 1);
fprintf(['\nroll basin (%d x %d starts: roll %.2f to %.2f rad, roll rate %.2f to %.2f rad/s; up ' ...
         'to %d steps, %d threads):\n'], n, n, rolls(1), rolls(end), rates(1), rates(end), ...
        bopts.MaxSteps, nproc());
for m = {open_map, held_map; 'passive', 'controlled'}
  fell = m{1}.outcome == 0 & ~m{1}.rolled;
  fprintf(['  %-10s %5.1f%% reach the gait, %5.1f%% roll over, %5.1f%% fall or would cross ' ...
           'the legs (%.1f s)\n'], m{2}, share(m{1}), 100 * mean(m{1}.rolled(:)), ...
          100 * mean(fell(:)), m{1}.seconds);
end

file = fullfile(outdir, 'spatial.png');
plot_roll(walked, file, [], 'Title', sprintf(['spatial walker on %g deg: a push of %.2f rad/s in ' ...
          'roll rate under foot-placement control'], p.slope / deg, push(3)));
plot_roll(g, fullfile(outdir, 'gait_roll.png'), defaults.RollLimit, ...
          'Title', sprintf('spatial walker on %g deg: the gait''s two steps', p.slope / deg));
plot_basin(held_map, fullfile(outdir, 'roll_basin.png'));
animate_walk(walker, walked.records(1:min(8, end)), fullfile(outdir, 'spatial.gif'), 'Frames', 64, ...
             'View', 'front');
fprintf('\n[%5.1f s] wrote %s, gait_roll.png, roll_basin.png, spatial.gif\n', ...
        toc(spatial_clock), file);

