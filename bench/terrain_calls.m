function terrain_calls(out)
% TERRAIN_CALLS  The walker on rough terrain through the host, against its targets.
%
%   terrain_calls(out) measures the Monte Carlo's walker steps per second on one core and
%   10,000 walkers at sigma = 2 mm on every core, and the Markov chain at the mesh that agrees
%   with the Monte Carlo at sigma = 1.5 mm (its time and memory), and writes the lines to out.

% SPDX-License-Identifier: BSD-3-Clause

  walker = planar_walker('slope', 3 * pi / 180);
  quiet = struct('Progress', false, 'MaxSteps', 20000);
  lines = {};
  % one core: walker steps per second (the first footfalls of every walker included)
  one = quiet;
  one.Threads = 1;
  clock = tic;
  mc = terrain_walkers(walker, 0.002, 300, one);
  t = toc(clock);
  steps = sum(mc.steps) + mc.falls;  % the falling step is integrated too
  % the engine's ramp walk in the same run: what one step costs on this machine now
  clock = tic;
  tavik_walk('walk', 'planar', walker.params, mc.gait, 2000, struct('Progress', false, 'MaxSteps', 2000));
  ramp = 2000 / toc(clock);
  lines{end + 1} = sprintf('Monte Carlo, 1 core: %d walkers, %d walker steps in %.2f s: %.0f steps/s (target >= 15000); the ramp walk in the same run %.0f steps/s (ratio %.2f)', ...
                           300, steps, t, steps / t, ramp, steps / t / ramp);
  clock = tic;
  mc = terrain_walkers(walker, 0.002, 10000, quiet);
  t = toc(clock);
  lines{end + 1} = sprintf('Monte Carlo, %d cores: 10000 walkers at sigma = 2 mm in %.2f s (target <= 10 s); mean %.1f +- %.1f steps, %.0f steps/s per core', ...
                           nproc(), t, mc.mean, mc.stderr, (sum(mc.steps) + mc.falls) / t / nproc());
  clock = tic;
  mk = terrain_chain(walker, 0.0015, quiet);
  t = toc(clock);
  [~, text] = system(sprintf('grep VmHWM /proc/%d/status', getpid()));
  lines{end + 1} = sprintf('Markov chain at sigma = 1.5 mm, %d nodes, %d heights: %.1f s (target <= 60 s): build %.1f s, lambda2 %.2f s, mean steps %.1f s; matrix and solver %.0f MB, Octave''s peak %s', ...
                           numel(mk.distribution), 24, t, mk.build_seconds, mk.eigen_seconds, ...
                           mk.solve_seconds, mk.megabytes, strtrim(strrep(text, 'VmHWM:', '')));
  lines{end + 1} = sprintf('  mean steps before the fall from the gait %.1f, 1/(1 - lambda2) %.1f', ...
                           mk.mean_from_gait, mk.mfpt);
  fid = fopen(out, 'w');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
  fprintf('%s\n', lines{:});
end
