% SWEEP_MAIN  Slope sweep of the planar walker: the period-doubling route to chaos.
%
%   Run from the repository root:
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; sweep_main"
%   (make sweep). For each slope from 0.5 to 5.5 degrees the walker walks
%   until its transient has died out (two blocks of 32 steps repeat, or 512
%   steps), and the half inter-leg angles of the last 32 heel strikes are
%   drawn against the slope: build/walk/bifurcation.png. On the native
%   engine (tavik_walk, the default) the 501 slopes 0.01 degree apart run
%   on every core in one call, and the first period doubling is located by
%   the engine's own continuation. With TAVIK_LOOP=ode45 the ode45 loop
%   walks them, in parallel with parcellfun when Octave's parallel package
%   is installed, with slopes 0.1 degree apart up to 4.2 degrees and 0.02
%   apart beyond, where the route to chaos lies. The environment variable
%   TAVIK_SWEEP_STEP (degrees) sets one spacing for the whole range.
%   With TAVIK_SWEEP_HOSTS="node1,node2" the slopes run on those machines,
%   reached by ssh with your own keys (cluster_sweep; results kept in
%   build/walk/cluster-sweep, so an interrupted sweep resumes).

% SPDX-License-Identifier: BSD-3-Clause

sweep_clock = tic;
outdir = fullfile('build', 'walk');
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
[model2, ~, model_note] = walking_models();
on_engine = use_engine(model2, struct());
if on_engine
  model_note = [model_note, '; native engine tavik_walk'];
end
fprintf('slope sweep of the planar walker: %s\n', model_note);
deg = pi / 180;
spacing = tavik_internal.env_number('TAVIK_SWEEP_STEP', [], @(v) v > 0, 'a positive number of degrees', ...
                     'sweep_main');
if ~isempty(spacing)
  slopes = (0.5:spacing:5.5) * deg;
elseif on_engine
  slopes = (50:550) / 100 * deg;
else
  slopes = [0.5:0.1:4.2, 4.22:0.02:5.5] * deg;
end

% start states: the period-one gait followed by Newton's method every
% degree, outward from 3 degrees, then interpolated to every slope
gopts = walk_options('RelTol', 1e-9, 'AbsTol', 1e-10, 'NewtonTol', 1e-8);
gopts.Model = model2;
x3 = [-0.27; 1.09; 0.38];
fprintf('[%5.1f s] period-one gait every degree (Newton), for start states:\n', toc(sweep_clock));
planar = planar_walker('Model', model2);
up = continue_gait(planar, [3, 4, 5, 5.5] * deg, x3, gopts);
down = continue_gait(planar, [2, 1, 0.5] * deg, up(1).x, gopts);
gait = [fliplr(down), up];
for k = 1:numel(gait)
  fprintf('  slope %4.2f deg: half-angle %.6f rad, period %.6f s, max |eigenvalue| %.4f, %s\n', ...
          gait(k).slope / deg, gait(k).half_angle, gait(k).period, max(abs(gait(k).eigs)), ...
          gait(k).stability);
end
gx = [gait.x];
guesses = interp1([gait.slope], gx', slopes, 'pchip')';

% where the period-one gait loses stability: an eigenvalue through -1
fprintf('[%5.1f s] locating the first period doubling (eigenvalue -1):\n', toc(sweep_clock));
if on_engine
  % the engine follows the gait in 0.1 degree steps from 3 degrees and
  % brackets the crossing to 1e-9 rad
  walker = planar_walker('slope', 3 * deg);
  c = tavik_walk('continue', 'planar', walker.params, 'slope', [3, 5.5, 0.1] * deg, x3, ...
                 engine_options(gopts, 'Progress', false));
  if ~c.doubling.found
    error('sweep_main: no period doubling found (%s)', c.doubling.reason);
  end
  ev = c.doubling.gait.eigs;
  f = min(real(ev(abs(imag(ev)) < 1e-12)));
  fprintf('  slope %.6f deg: eigenvalue %+.8f\n', c.doubling.value / deg, f);
  doubling = c.doubling.value / deg;
else
  lam = arrayfun(@(r) min(real(r.eigs(abs(imag(r.eigs)) < 1e-12))), gait);
  k = find(lam(1:end - 1) > -1 & lam(2:end) <= -1, 1);
  s0 = gait(k).slope; f0 = lam(k) + 1;
  s1 = gait(k + 1).slope; f1 = lam(k + 1) + 1;
  x = gait(k).x;
  for it = 1:6
    s = s1 - f1 * (s1 - s0) / (f1 - f0);
    g = continue_gait(planar, s, x, gopts);
    x = g.x;
    f = min(real(g.eigs(abs(imag(g.eigs)) < 1e-12))) + 1;
    fprintf('  slope %.6f deg: eigenvalue %+.8f\n', s / deg, f - 1);
    s0 = s1; f0 = f1; s1 = s; f1 = f;
    if abs(f) < 1e-6
      break;
    end
  end
  doubling = s1 / deg;
end

fprintf('[%5.1f s] sweeping %d slopes, %.3f to %.3f deg:\n', toc(sweep_clock), ...
        numel(slopes), slopes(1) / deg, slopes(end) / deg);
sweep_opts = struct('Model', model2);
hosts = getenv('TAVIK_SWEEP_HOSTS');   % e.g. "node1,node2": machines reached by ssh
if isempty(hosts)
  results = walk_sweep(slopes, guesses, sweep_opts);
else
  copts = cluster_options('Results', fullfile(outdir, 'cluster-sweep'));
  results = cluster_sweep(strsplit(hosts, ','), slopes, guesses, copts, sweep_opts);
end

% summary: the attractor along the slopes; a walk still changing after its last
% block is marked as not settled, as its count of distinct steps is a transient's
fprintf('\n%12s %12s  %s\n', 'from/deg', 'to/deg', 'attractor (distinct half-angles in the last 32 steps)');
for row = sweep_attractors(results)
  fprintf('%12.3f %12.3f  %s\n', row.first / deg, row.last / deg, row.what);
end
first2 = find([results.period] == 2 & [results.settled], 1);
if ~isempty(first2)
  fprintf('first slope of the sweep settled on a period-two attractor: %.3f deg\n', ...
          results(first2).slope / deg);
end
fprintf('period-one gait loses stability (eigenvalue -1) at %.4f deg\n', doubling);
fprintf('[%5.1f s] %d slopes, %d steps walked\n', toc(sweep_clock), numel(results), sum([results.steps]));

file = fullfile(outdir, 'bifurcation.png');
plot_bifurcation(results, file, doubling);
save(fullfile(outdir, 'sweep.mat'), 'results', 'doubling');
fprintf('[%5.1f s] picture: %s (data: %s)\n', toc(sweep_clock), file, fullfile(outdir, 'sweep.mat'));
fprintf('sweep_main done in %.1f s\n', toc(sweep_clock));
