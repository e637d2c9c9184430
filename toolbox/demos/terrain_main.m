% TERRAIN_MAIN  How long the 3 degree planar walker lasts on rough terrain.
%
%   Run from the repository root (make terrain):
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; terrain_main"
%   For footfall spreads sigma of 1.5 to 5 mm (L = 1 m) prints the mean
%   steps before the fall by Monte Carlo (with its standard error) and by
%   the Markov chain of the step map side by side, for walkers starting at
%   the gait and for the metastable walker (1/(1 - lambda2) against the
%   Monte Carlo's walkers that have walked 10 steps), then the gait
%   sensitivity norm and the single steps survived (the survival set and
%   its interval around zero, down and up), and draws
%   build/walk/terrain.png (mean steps before the fall on a log scale
%   against sigma) with its data in build/walk/terrain.csv.
%   TAVIK_TERRAIN_WALKERS sets the walkers per sigma [2000].

% SPDX-License-Identifier: BSD-3-Clause

terrain_clock = tic;
outdir = fullfile('build', 'walk');
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
if exist('tavik_walk', 'file') ~= 3
  error('terrain_main: the native engine tavik_walk is not built (make plugins)');
end
deg = pi / 180;
walker = planar_walker('slope', 3 * deg);
count = tavik_internal.env_number('TAVIK_TERRAIN_WALKERS', 2000, @(v) v >= 2 && v == round(v), ...
                   'a whole number of at least 2', 'terrain_main');
sigmas = [1.5, 2, 2.5, 3, 4, 5] * 1e-3 * walker.params.L;
opts = struct('MaxSteps', 20000, 'Progress', false);
fprintf('planar walker at 3 deg on rough terrain: footfalls dh ~ N(0, sigma^2) along the ramp''s normal\n');
fprintf('%d walkers per sigma (Monte Carlo, up to %d steps), Markov chain on the step map; %d threads\n', ...
        count, opts.MaxSteps, nproc());
fprintf('\n  sigma   from the gait                  metastable (after %d steps)       lambda2    nodes  chain s  mesh\n', 10);
fprintf('  (mm)    Monte Carlo      chain         Monte Carlo     1/(1-lambda2)\n');
rows = zeros(numel(sigmas), 12);
quiet_chain = warning('off', 'tavik:chain');   % the mesh column says it
restore_chain = onCleanup(@() warning(quiet_chain));
for k = 1:numel(sigmas)
  mc = terrain_walkers(walker, sigmas(k), count, opts);
  mk = terrain_chain(walker, sigmas(k), opts);
  rows(k, :) = [sigmas(k), mc.mean, mc.stderr, mc.censored, mk.mean_from_gait, mk.mfpt, ...
                mk.lambda2, numel(mk.distribution), mk.seconds, mc.metastable, mc.metastable_stderr, ...
                mk.adequate];
  mesh = {'flagged', 'adequate'}{1 + mk.adequate};
  fprintf('  %4.1f  %7.1f +- %4.1f  %7.1f      %7.1f +- %4.1f   %7.1f          %.6f  %6d  %6.1f  %s\n', ...
          1e3 * sigmas(k), mc.mean, mc.stderr, mk.mean_from_gait, mc.metastable, ...
          mc.metastable_stderr, mk.mfpt, mk.lambda2, numel(mk.distribution), mk.seconds, mesh);
end
if any(rows(:, 4) > 0)
  fprintf('  (%d walks censored at %d steps: the mean there is the constant-fall-rate estimate)\n', ...
          sum(rows(:, 4)), opts.MaxSteps);
end
fprintf('  mesh: adequate when twice the nodes move the mean by at most ChainTol (5%%) and at most a quarter of the fall per step leaves the chain''s mesh (terrain_chain)\n');

terrain = struct('gait', [-0.2710; 1.0924; 0.3774]);
gsn = tavik_walk('terrain', 'planar', walker.params, 'sensitivity', terrain);
fprintf('\ngait sensitivity norm (one footfall dh, step time and step length, the disturbed step included): %.3f per unit dh (%.3f without it)\n', ...
        gsn.norm, gsn.norm_after);
fprintf('  step time %.3f s/m, step length %.3f m/m (gait: step %.4f s, %.4f m)\n', ...
        gsn.period_norm, gsn.length_norm, gsn.period, gsn.step_length);
big = tavik_walk('terrain', 'planar', walker.params, 'largest', terrain, struct('MaxSteps', 512));
fprintf('single steps survived (scan %g to %g L by %g L, edges bisected to 1e-6 L):', big.scan);
fprintf(' [%.6f, %.6f]', big.survived');
fprintf(' L\n  the interval around zero: %.6f L down (back at the gait, all four numbers of the state within 1e-6, in %d steps), %.6f L up (%d steps)\n', ...
        -big.down, big.down_return_steps, big.up, big.up_return_steps);

file = fullfile(outdir, 'terrain.png');
fig = hidden_figure(900, 500);
mm = 1e3 * rows(:, 1);
bars = errorbar(mm, rows(:, 2), 2 * rows(:, 3), 'o');
set(bars, 'linestyle', 'none');
hold on;
plot(mm, rows(:, 5), '-', 'linewidth', 1.5);
metastable = errorbar(mm, rows(:, 10), 2 * rows(:, 11), 's');
set(metastable, 'linestyle', 'none');
plot(mm, rows(:, 6), '--');
set(gca, 'yscale', 'log');
xlabel('footfall spread sigma (mm, L = 1 m)');
ylabel('mean steps before the fall');
legend({'Monte Carlo from the gait (+- 2 s.e.)', 'Markov chain, from the gait', ...
        'Monte Carlo, metastable (+- 2 s.e.)', 'Markov chain, 1/(1 - \lambda_2)'});
title(sprintf('planar walker at 3 deg on rough terrain (%d walkers per sigma)', count));
grid on;
save_png(fig, file);
csv = fullfile(outdir, 'terrain.csv');
fid = fopen(csv, 'w');
fprintf(fid, 'sigma,mc_mean,mc_stderr,mc_censored,chain_from_gait,chain_mfpt,lambda2,nodes,chain_seconds,mc_metastable,mc_metastable_stderr,chain_adequate\n');
fprintf(fid, '%.6g,%.6g,%.6g,%d,%.6g,%.6g,%.9f,%d,%.3g,%.6g,%.6g,%d\n', rows');
fclose(fid);
fprintf('[%5.1f s] picture: %s (data: %s)\n', toc(terrain_clock), file, csv);
fprintf('terrain_main done in %.1f s\n', toc(terrain_clock));
