function engine_calls(outfile, rounds)
% ENGINE_CALLS  The native engine through the host, against the ode45 loop; "key value" lines.
%
%   engine_calls(outfile, rounds) times, in interleaved rounds, one step of the planar walker
%   from its 3 degree gait on the engine (tavik_walk('step', ...)) and with walk_step on ode45
%   (Loop 'ode45'), both at RelTol 1e-11 and AbsTol 1e-12; the fixed point with eigenvalues
%   (tavik_walk('fixedpoint', ...)) against find_fixed_point on ode45 (once); and a basin of
%   81 x 81 starts on the plane of make basin, up to 60 steps each, on 1 to all threads, for
%   the batches' speed-up: after a warm-up on every core, each round runs every thread count
%   once, in an order that rotates from round to round, and the speed-up is the median of the
%   per-round ratios to one thread. Writes the medians and the per-round ratios to outfile.

% SPDX-License-Identifier: BSD-3-Clause

  deg = pi / 180;
  walker = planar_walker('Model', @tavik2, 'slope', 3 * deg);
  walker_set_globals(walker);
  quiet = struct('RelTol', 1e-11, 'AbsTol', 1e-12, 'Progress', false);
  fp = tavik_walk('fixedpoint', 'planar', walker.params, [-0.27; 1.09; 0.38], quiet);
  q = fp.q;
  ode = walk_options('Loop', 'ode45', 'RelTol', 1e-11, 'AbsTol', 1e-12);

  % warm both, and check they take the same step
  se = walk_step(walker, q, walk_options('RelTol', 1e-11, 'AbsTol', 1e-12));
  so = walk_step(walker, q, ode);
  agreement = max(abs(se.qplus - so.qplus));
  engine_evals = tavik_walk('step', 'planar', walker.params, q, quiet).stats.evaluations;

  per_round = 200;
  step_us = zeros(rounds, 1);
  ode_ms = zeros(rounds, 1);
  for r = 1:rounds
    clock = tic;
    for k = 1:per_round
      tavik_walk('step', 'planar', walker.params, q, quiet);
    end
    step_us(r) = toc(clock) / per_round * 1e6;
    clock = tic;
    walk_step(walker, q, ode);
    ode_ms(r) = toc(clock) * 1e3;
  end
  % an empty loop around a MEX call of the same shape: the host's share of a step
  clock = tic;
  for k = 1:per_round
    tavik_walk('step', 'planar', walker.params, q, struct('MaxTime', 1e-9, 'Progress', false));
  end
  call_us = toc(clock) / per_round * 1e6;

  fp_ms = zeros(9, 1);
  for r = 1:numel(fp_ms)
    clock = tic;
    tavik_walk('fixedpoint', 'planar', walker.params, [-0.27; 1.09; 0.38], quiet);
    fp_ms(r) = toc(clock) * 1e3;
  end
  clock = tic;
  find_fixed_point(walker, [-0.27; 1.09; 0.38], ode);
  fp_ode_s = toc(clock);

  % the batch's speed-up from one thread to every core
  angles = linspace(-0.40, -0.18, 81);
  rates = linspace(0.80, 1.60, 81);
  threads = unique([1, 2, 4, 8, nproc()]);
  basin_rounds = 5;
  basin_map(walker, angles, rates, struct('MaxSteps', 60, 'Threads', 0));   % warm-up
  times = zeros(basin_rounds, numel(threads));
  for r = 1:basin_rounds
    for k = 1 + mod((0:numel(threads) - 1) + r - 1, numel(threads))
      m = basin_map(walker, angles, rates, struct('MaxSteps', 60, 'Threads', threads(k)));
      times(r, k) = m.seconds;
    end
  end
  basin_s = median(times, 1);
  basin_speedup = median(times(:, 1) ./ times, 1);

  results = {
      'engine/step_us', median(step_us)
      'engine/ode45_step_ms', median(ode_ms)
      'engine/step_speedup', median(ode_ms * 1e3 ./ step_us)
      'engine/call_overhead_us', call_us
      'engine/step_evaluations', engine_evals
      'engine/step_agreement', agreement
      'engine/fixedpoint_ms', median(fp_ms)
      'engine/fixedpoint_ode45_s', fp_ode_s
      'engine/rounds', rounds
      'engine/basin_cells', numel(angles) * numel(rates)
      'engine/basin_rounds', basin_rounds
  };
  for k = 1:numel(threads)
    results(end + 1, :) = {sprintf('engine/basin_s/%d', threads(k)), basin_s(k)}; %#ok<AGROW>
    results(end + 1, :) = {sprintf('engine/basin_speedup/%d', threads(k)), basin_speedup(k)}; %#ok<AGROW>
  end
  fid = fopen(outfile, 'w');
  for j = 1:size(results, 1)
    fprintf(fid, '%s %.6g\n', results{j, 1}, results{j, 2});
  end
  fclose(fid);
  fprintf('engine step %.1f us, ode45 step %.1f ms (%.0fx); fixed point %.2f ms (ode45 %.1f s)\n', ...
          median(step_us), median(ode_ms), median(ode_ms * 1e3 ./ step_us), median(fp_ms), fp_ode_s);
  fprintf('basin of %d starts: %s s (speed-up %s) on %s threads\n', numel(angles) * numel(rates), ...
          mat2str(basin_s, 3), mat2str(basin_speedup, 3), mat2str(threads));
end
