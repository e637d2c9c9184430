function walk_main(outdir)
% WALK_MAIN  The passive gaits of both walkers: tables, fixed point, pictures.
%
%   walk_main            writes its pictures and animations into build/walk
%   walk_main(outdir)    writes them into outdir (created when missing)
%
%   Run from the repository root:
%     octave-cli --no-history --no-gui --norc -q --eval "addpath('toolbox'); tavik_path; walk_main"
%   (make walk). Uses the tavik2/tavik3 plug-ins when they are on the path
%   and the plain-MATLAB peers in bench/peers otherwise; the plug-ins'
%   walkers run on the native engine tavik_walk when it is built, unless
%   TAVIK_LOOP=ode45 selects the ode45 loop.

% SPDX-License-Identifier: BSD-3-Clause

walk_clock = tic;
if nargin < 1 || isempty(outdir)
  outdir = fullfile('build', 'walk');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
[model2, model3, model_note] = walking_models();
on_engine = use_engine(model2, struct());
if on_engine
  model_note = [model_note, '; native engine tavik_walk'];
else
  model_note = [model_note, '; ode45 loop'];
end
fprintf('walking loop: %s\n', model_note);

%% planar walker on a 3 degree ramp
fprintf('\n== planar compass-gait walker: M = 5, Mp = 10, L = 1, g = 9.81, alpha = 0, slope = 3 deg, c = 0.5 ==\n');
planar = planar_walker('Model', model2, 'slope', 3*pi/180);
opts = walk_options('KeepTrajectory', true);
q_start = [-0.25; 0.25; 1.00; 0.45; 0.2];
fprintf('walking 20 steps from q = [%s]\n', sprintf(' %g', q_start));
print_step_row(planar, 0, [], true);
opts.OnStep = @(k, st) print_step_row(planar, k, st);
[walk2, reason2, q_last] = walk_steps(planar, q_start, 20, opts);
if ~strcmp(reason2, 'completed')
  error('walk_main: the planar walker stopped early (%s)', reason2);
end

if on_engine
  fprintf('\nfixed point of the step map (Newton, variational Jacobian), from the last step:\n');
else
  fprintf('\nfixed point of the step map (Newton, central-difference Jacobian), from the last step:\n');
end
% the ode45 loop prints each Newton iteration; the engine's one summary line would repeat
% the residual line below
fp_opts = walk_options('Verbose', ~on_engine);
fp = find_fixed_point(planar, planar.reduce(q_last), fp_opts);
gait = walk_step(planar, fp.q, walk_options('KeepTrajectory', true));
fprintf('post-impact q0 = %.15f rad   (stance angle; q1 = -q0)\n', fp.x(1));
fprintf('post-impact q2 = %.15f rad/s (stance rate)\n', fp.x(2));
fprintf('post-impact q3 = %.15f rad/s (swing rate)\n', fp.x(3));
fprintf('residual max|P(x) - x| = %.3e after %d Newton iterations\n', fp.residual, fp.iterations);
fprintf('step period %.9f s, step length %.9f m, speed %.9f m/s\n', fp.period, fp.step_length, fp.speed);
fprintf('half inter-leg angle at heel strike %.9f rad\n', fp.half_angle);
ev = fp.eigs;
for k = 1:numel(ev)
  fprintf('eigenvalue %d: %+.9f %+.9fi   |lambda| = %.9f   (two steps: %.9f)\n', ...
          k, real(ev(k)), imag(ev(k)), abs(ev(k)), abs(ev(k))^2);
end
fprintf('the gait is %s: spectral radius %.9f\n', fp.stability, fp.spectral_radius);
p = planar.params;
fprintf('energy lost per heel strike %.9f J = (2M + Mp) g s sin(slope) = %.9f J, the descent per step\n', ...
        gait.lost, (2*p.M + p.Mp) * p.g * fp.step_length * sin(p.slope));
if walk2(end).qminus(5) ~= 0
  fprintf('auxiliary rate q4 (damped by c, coupled to nothing) shrinks by %.6f per step\n', ...
          walk2(end).qplus(5) / walk2(end - 1).qplus(5));
end
anchors = {'half inter-leg angle / rad', fp.half_angle, 0.271;
           'step period / s', fp.period, 0.735;
           '|post-impact stance rate| / (rad/s)', abs(fp.x(2)), 1.08;
           'two-step |lambda| dominant', max(abs(ev))^2, 0.332};
fprintf('\n%-38s %12s %10s %9s\n', 'published anchor (+-2%)', 'found', 'published', 'deviation');
all_ok = fp.residual < 1e-9;
for k = 1:size(anchors, 1)
  dev = anchors{k, 2} / anchors{k, 3} - 1;
  all_ok = all_ok && abs(dev) <= 0.02;
  fprintf('%-38s %12.6f %10.3f %+8.2f%%\n', anchors{k, 1}, anchors{k, 2}, anchors{k, 3}, 100 * dev);
end
if all_ok
  fprintf('fixed point agrees with the published anchors; residual below 1e-9\n');
else
  fprintf('WARNING: the fixed point does not agree with the published anchors\n');
end

file_cycle = fullfile(outdir, 'planar_limit_cycle.png');
plot_limit_cycle(gait, walk2, file_cycle);
file_strip = fullfile(outdir, 'planar_step_strip.png');
plot_stick_strip(planar, gait, file_strip);
fprintf('[%5.1f s] pictures: %s, %s\n', toc(walk_clock), file_cycle, file_strip);

%% spatial walker on level ground
fprintf('\n== spatial walker: M = 5, Mp = 10, l = 1, g = 9.81, w = 0.1, level ground ==\n');
spatial = spatial_walker('Model', model3);
sopts = walk_options('KeepTrajectory', true);
q3_start = [-0.05; -0.15; 0.30; 0; 0.80; -1.00];
fprintf('walking from q = [%s] until it stops or falls (roll limit %.2f rad, %g s per step)\n', ...
        sprintf(' %g', q3_start), sopts.RollLimit, sopts.MaxTime);
print_step_row(spatial, 0, [], true);
sopts.OnStep = @(k, st) print_step_row(spatial, k, st);
[walk3, reason3, ~, last3] = walk_steps(spatial, q3_start, 50, sopts);
fprintf('stopped: %s after %d heel strikes, with hip width w = %g in force\n', ...
        reason3, sum([walk3.ok]), last3.params.w);
file_roll = fullfile(outdir, 'spatial_roll.png');
plot_roll(walk3, file_roll, sopts.RollLimit);
fprintf('[%5.1f s] picture: %s\n', toc(walk_clock), file_roll);

%% the walkers in motion: the planar gait over four steps, the spatial walker rolling over
[gait_walk, gait_reason] = walk_steps(planar, fp.q, 4, walk_options('KeepTrajectory', true));
if ~strcmp(gait_reason, 'completed')
  error('walk_main: the planar gait stopped early (%s)', gait_reason);
end
file_gait = fullfile(outdir, 'planar_gait.gif');
animate_walk(planar, gait_walk, file_gait);
file_rolling = fullfile(outdir, 'spatial_roll.gif');
animate_walk(spatial, walk3, file_rolling);
fprintf('[%5.1f s] animations: %s, %s\n', toc(walk_clock), file_gait, file_rolling);

fprintf('\nwalk_main done in %.1f s; pictures and animations in %s\n', toc(walk_clock), outdir);
