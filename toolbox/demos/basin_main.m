% BASIN_MAIN  Basin of attraction of the planar walker's gait at 3 degrees.
%
%   Run from the repository root:
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; basin_main"
%   (make basin). Walks 201 x 201 post-impact starts for up to 60 steps each
%   on the native engine (every core) and draws build/walk/basin.png: the
%   plane of starts through the period-one gait with the stance angle and
%   the stance rate as axes and the swing rate in the gait's proportion to
%   the stance rate (see basin_map). The data go beside it, in basin.csv
%   (one line per start) and basin.mat (the map record).

% SPDX-License-Identifier: BSD-3-Clause

basin_clock = tic;
outdir = fullfile('build', 'walk');
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
if exist('tavik_walk', 'file') ~= 3
  error('basin_main: the native engine tavik_walk is not built (make plugins)');
end
deg = pi / 180;
walker = planar_walker('slope', 3 * deg);
% starts per side of the grid
n = tavik_internal.env_number('TAVIK_BASIN_SIZE', 201, @(v) v >= 2 && v == round(v), ...
               'a whole number of at least 2', 'basin_main');
angles = linspace(-0.40, -0.18, n);
rates = linspace(0.80, 1.60, n);
opts = struct('MaxSteps', 60, 'Threads', 0, 'Progress', true);
fprintf('basin of attraction of the planar walker at 3 deg: %d x %d starts, up to %d steps each, %d threads\n', ...
        n, n, opts.MaxSteps, nproc());
fprintf('plane through the gait: stance angle %.2f to %.2f rad, stance rate %.2f to %.2f rad/s,\n', ...
        angles(1), angles(end), rates(1), rates(end));
fprintf('swing rate in the gait''s proportion to the stance rate\n');
map = basin_map(walker, angles, rates, opts);
fprintf('period-one gait: x = [%.9f; %.9f; %.9f]\n', map.gait);
counts = arrayfun(@(k) sum(map.outcome(:) == k), 0:3);
names = {'fall', 'reach the period-one gait', 'reach another attractor', 'undecided after 60 steps'};
for k = 1:4
  fprintf('  %6d starts (%5.1f%%) %s\n', counts(k), 100 * counts(k) / numel(map.outcome), names{k});
end
other = map.period(map.outcome == 2);
if ~isempty(other)
  fprintf('  periods of the other attractors: %s\n', mat2str(unique(other(:))'));
end
fell = map.steps(map.outcome == 0);
if ~isempty(fell)
  fprintf('  falls: %d at the first step, median step of a fall %g\n', sum(fell == 1), median(fell));
end
fprintf('[%5.1f s] %d starts walked in %.1f s (%.0f starts/s)\n', toc(basin_clock), ...
        numel(map.outcome), map.seconds, numel(map.outcome) / map.seconds);

file = fullfile(outdir, 'basin.png');
plot_basin(map, file, sprintf('planar walker at 3 deg: basin of attraction (%d x %d starts, %d steps)', ...
                              n, n, opts.MaxSteps));
csv = fullfile(outdir, 'basin.csv');
fid = fopen(csv, 'w');
fprintf(fid, 'stance_angle,stance_rate,swing_rate,outcome,steps,period\n');
fprintf(fid, '%.12g,%.12g,%.12g,%d,%d,%g\n', [map.X; map.outcome(:)'; map.steps(:)'; map.period(:)']);
fclose(fid);
save(fullfile(outdir, 'basin.mat'), 'map');
fprintf('[%5.1f s] picture: %s (data: %s, %s)\n', toc(basin_clock), file, csv, ...
        fullfile(outdir, 'basin.mat'));
fprintf('basin_main done in %.1f s\n', toc(basin_clock));
