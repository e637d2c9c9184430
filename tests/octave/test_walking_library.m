function [cases, slow] = test_walking_library()
% The walking library with a researcher's own walker: every function uses the walker record,
% stability is stated, a sweep never reports an unstable cycle as the attractor, one options
% vocabulary, and messages that say what is wrong.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'a custom walker continued along the slope: the engine''s fixed points of that walker', @custom_walker_continuation
    'continue_gait along Mp/M and grid_gait, sweep_slope, walk_sweep: the walker''s own parameters', @custom_walker_everywhere
    'the old call forms keep the default walker', @old_call_forms
    'stability: the 3 deg gait stable, the short-period gait unstable, on the engine and on ode45', @stability_stated
    'a change of stability along a branch: bracketed point by point, located by the engine; the boundary curve', @bifurcations_along_a_branch
    'a sweep started on the unstable period-one gait reports the period-two attractor', @sweep_leaves_unstable_gait
    'options: engine fields in walk_options, partial structs, name/value pairs', @one_options_vocabulary
    'a misspelt option is an error in every function that takes options', @misspelt_options
    'messages: shapes, no convergence, planar only, degrees, NaN parameters, missing plug-ins', @messages_that_say_why
    'library progress lines: whole lines with the time so far and the time left', @progress_lines
    'help: the walker and the options of every function; the results'' words defined', @help_texts
  };
  % the slow cases, left out of make check
  slow = {@custom_walker_continuation, @sweep_leaves_unstable_gait};
end

% ---------------------------------------------------------------- fixtures

function w = custom_walker(varargin)
  % the researcher's walker of the issue: lighter legs, heavier hip, shorter legs
  w = planar_walker('M', 4, 'Mp', 12, 'L', 0.9, 'slope', 2.5 * pi / 180, varargin{:});
end

function x = guess()
  x = [-0.27; 1.09; 0.38];
end

function fp = engine_gait(w, x)
  fp = tavik_walk('fixedpoint', 'planar', w.params, x);
  assert(fp.converged, 'the engine found no gait');
end

function out = quietly(f)
  % runs f() with its printed output and the no-convergence warning swallowed
  state = warning('off', 'find_fixed_point:notConverged');
  restore = onCleanup(@() warning(state));
  evalc('out = f();');
end

% ---------------------------------------------------------------- cases

function custom_walker_continuation()
  deg = pi / 180;
  w = custom_walker();
  slopes = [2.5, 3, 3.5, 4] * deg;
  % evenly spaced: one continuation of the engine; uneven: point by point
  for values = {slopes, [2.5, 3, 3.6] * deg}
    table = continue_gait(w, values{1}, guess());
    for k = 1:numel(table)
      here = w;
      here.params.slope = values{1}(k);
      fp = engine_gait(here, guess());
      assert(table(k).slope == values{1}(k) && table(k).value == values{1}(k));
      assert(max(abs(table(k).x - fp.x)) < 1e-9, 'x at %.2f deg', values{1}(k) / deg);
      assert(abs(table(k).period - fp.period) < 1e-10, 'period at %.2f deg', values{1}(k) / deg);
    end
  end
  % the issue's figure: this walker's period at 2.5 deg, not the default walker's 0.7271 s
  assert(abs(table(1).period - 0.7133) < 5e-5, 'period %.4f s', table(1).period);
  % the ode45 loop walks the same walker
  ode = continue_gait(w, 2.5 * deg, guess(), 'Loop', 'ode45', 'RelTol', 1e-10, 'AbsTol', 1e-11, ...
                      'NewtonTol', 1e-9);
  assert(max(abs(ode.x - table(1).x)) < 1e-6, 'ode45 loop off by %g', max(abs(ode.x - table(1).x)));
end

function custom_walker_everywhere()
  deg = pi / 180;
  w = custom_walker();
  % along the mass ratio: Mp = ratio * M with this walker's M = 4
  ratios = [3, 2.8, 2.6];
  table = continue_gait(w, 'Mp/M', ratios, guess());
  for k = 1:numel(ratios)
    fp = engine_gait(planar_walker('M', 4, 'Mp', 4 * ratios(k), 'L', 0.9, 'slope', 2.5 * deg), guess());
    assert(max(abs(table(k).x - fp.x)) < 1e-9, 'Mp/M = %g', ratios(k));
  end
  % leg length and damping: what the engine can vary
  legs = continue_gait(w, 'L', [0.9, 1.0], guess());
  fp = engine_gait(custom_walker('L', 1.0), guess());
  assert(max(abs(legs(2).x - fp.x)) < 1e-9, 'L = 1');
  % a point of the gait map, with this walker's legs
  g = grid_gait(w, 3 * deg, 2.5, guess());
  fp = engine_gait(planar_walker('M', 4, 'Mp', 10, 'L', 0.9, 'slope', 3 * deg), guess());
  assert(g.converged && max(abs(g.x - fp.x)) < 1e-9 && g.stable, 'grid_gait');
  same = grid_gait(w.params, 3 * deg, 2.5, guess(), struct('Model', 'tavik2'));
  assert(isequal(same, g), 'grid_gait from the walker''s parameters alone');
  % the sweep walks this walker: the engine's sweep of the same parameters
  slopes = [2.5, 3] * deg;
  x = [table(1).x, continue_gait(w, 3 * deg, guess()).x];
  e = tavik_walk('sweep', 'planar', w.params, 'slope', slopes, x, ...
                 struct('Progress', false, 'RelTol', 1e-9, 'AbsTol', 1e-10));
  r = quietly(@() walk_sweep(w, slopes, x, 'Progress', false));
  assert(isequal([r.slope], slopes) && isequal([r.angles], e.angles), 'walk_sweep');
  one = sweep_slope(w, slopes(2), x(:, 2));
  assert(isequal(one.angles, e.angles(:, 2)), 'sweep_slope at a slope of its own');
  at_own = sweep_slope(w, x(:, 1));
  assert(isequal(at_own.angles, e.angles(:, 1)), 'sweep_slope at the walker''s slope');
  % and on the ode45 loop, a short walk: the record's parameters, not the default walker's
  short = {'Block', 2, 'MaxSteps', 2, 'Loop', 'ode45'};
  mine = sweep_slope(w, x(:, 1), short{:});
  default = sweep_slope(2.5 * deg, x(:, 1), short{:});
  assert(max(abs(mine.angles - e.angles(end - 1:end, 1))) < 1e-6 && ...
         max(abs(mine.angles - default.angles)) > 1e-3, 'sweep_slope on ode45 walked another walker');
end

function old_call_forms()
  deg = pi / 180;
  default = planar_walker('slope', 2.5 * deg);
  fp = engine_gait(default, guess());
  old = continue_gait(2.5 * deg, guess(), struct('Model', 'tavik2'));
  assert(max(abs(old.x - fp.x)) < 1e-9 && abs(old.period - 0.7271) < 5e-5);
  r = sweep_slope(2.5 * deg, fp.x, struct('Model', 'tavik2', 'Block', 4, 'MaxSteps', 8));
  assert(r.settled && r.period == 1);
  g = grid_gait(2.5 * deg, 2, guess(), struct('Model', 'tavik2'));
  assert(max(abs(g.x - fp.x)) < 1e-9);
  s = quietly(@() walk_sweep(2.5 * deg, fp.x, struct('Model', 'tavik2', 'Block', 4, 'MaxSteps', 8)));
  assert(isequal(s.angles, r.angles));
end

function stability_stated()
  deg = pi / 180;
  three = planar_walker();
  % the short-period gait at 4.25 deg: a fixed point Newton's method finds, far from stable
  short = planar_walker('slope', 4.25 * deg);
  short_guess = [-0.288; 1.32; 0.62];
  ode = {'Loop', 'ode45', 'RelTol', 1e-9, 'AbsTol', 1e-10, 'NewtonTol', 1e-8};
  rows = {three, guess(), {}, true;
          short, short_guess, {}, false;
          short, short_guess, ode, false};
  for k = 1:size(rows, 1)
    fp = find_fixed_point(rows{k, 1}, rows{k, 2}, rows{k, 3}{:});
    assert(fp.converged && strcmp(fp.reason, 'converged'));
    assert(abs(fp.spectral_radius - max(abs(fp.eigs))) < 1e-12);
    assert(fp.stable == rows{k, 4}, 'row %d: stable = %d', k, fp.stable);
    if rows{k, 4}
      assert(strcmp(fp.stability, 'stable'));
    else
      % |λ| = 5.52: the step map stretches a disturbance fivefold per step
      assert(fp.period < 0.6 && fp.spectral_radius > 5, 'not the short-period gait');
      assert(strcmp(fp.stability, sprintf('unstable (|λ| = %.3g)', fp.spectral_radius)), ...
             'stability: %s', fp.stability);
    end
  end
  % a walk from beside the unstable gait leaves it: the label is the physics
  [steps, ~] = walk_steps(short, short.expand(fp.x + [1e-4; 0; 0]), 6);
  x6 = short.reduce(steps(end).qplus);
  assert(~steps(end).ok || norm(x6 - fp.x) > 1e-2, 'the walk stayed on an unstable gait');
  % the printouts say it
  out = evalc('walk_main_stability_line(fp)');
  assert(~isempty(strfind(out, 'unstable (|λ| = 5.5')), 'printed: %s', out);
end

function walk_main_stability_line(fp)
  fprintf('the gait is %s: spectral radius %.9f\n', fp.stability, fp.spectral_radius);
end

function bifurcations_along_a_branch()
  deg = pi / 180;
  w = custom_walker();
  % the custom walker loses stability between 4.1 and 4.2 deg: an eigenvalue through -1
  [table, branch] = continue_gait(w, [4.0, 4.1, 4.2, 4.5] * deg, guess());   % point by point
  assert(table(1).stable && ~table(end).stable);
  assert(numel(branch.bifurcations) == 1, '%d changes of stability', numel(branch.bifurcations));
  b = branch.bifurcations;
  assert(strcmp(b.kind, 'period doubling') && strcmp(b.direction, 'loses stability') && ~b.located);
  % the engine locates it, between the same two rows
  [~, located] = continue_gait(w, (4:0.1:4.5) * deg, guess());
  e = located.bifurcations;
  assert(numel(e) >= 1 && strcmp(e(1).kind, 'period doubling') && e(1).located);
  assert(e(1).value > 4.1 * deg && e(1).value < 4.2 * deg, 'doubling at %.4f deg', e(1).value / deg);
  assert(b.value > 4.1 * deg && b.value < 4.2 * deg);
  ev = e(1).gait.eigs;
  assert(abs(min(real(ev(abs(imag(ev)) < 1e-9))) + 1) < 1e-6, 'no eigenvalue -1 at the doubling');
  % the doubling boundary over slope and Mp/M passes through the doublings of the branches
  % (along the curve from Mp/M = 3 down to 2.6 exactly, in steps of at most 0.2)
  curve = doubling_boundary(w, 'slope', [4, 4.5, 0.1] * deg, 'Mp/M', [3, 2.6, -0.2], guess());
  assert(all(curve.found) && strcmp(curve.kind, 'period doubling'), 'boundary: %s', curve.reason);
  assert(curve.values(1) == 3 && curve.values(end) == 2.6 && all(diff(curve.values) < 0) && ...
         all(-diff(curve.values) <= 0.2 + 1e-12), 'boundary at Mp/M %s', mat2str(curve.values));
  assert(abs(curve.at(1) - e(1).value) < 1e-8);
  [~, other] = continue_gait(walker_with(w, 'Mp/M', 2.6), (4:0.1:4.5) * deg, guess());
  assert(abs(curve.at(end) - other.bifurcations(1).value) < 1e-8, 'at Mp/M = 2.6: %.9f, %.9f deg', ...
         curve.at(end) / deg, other.bifurcations(1).value / deg);
  % the fold where the planar_ab walker's gait ends (its leg mass near the hip), over a/L: an
  % eigenvalue +1 all along
  fold = bifurcation_curve(planar_ab_walker('a', 0.9), 'fold', 'slope', [0.0524, 0.3, 0.002], ...
                           'a/L', [0.9, 0.95, 0.01], guess());
  assert(strcmp(fold.reason, 'completed') && strcmp(fold.kind, 'fold') && fold.values(end) == 0.95);
  assert(all(min(abs(fold.eigs - 1)) < 1e-6), 'fold: eigenvalues %s', mat2str(fold.eigs, 4));
end

function sweep_leaves_unstable_gait()
  % the issue's case: 4.25 deg, this walker's period-one gait has λ = -1.1085. Started on it, a
  % numerical error grows by 1.1 per step, too slowly to show within two blocks
  deg = pi / 180;
  w = custom_walker('slope', 4.25 * deg);
  fp = find_fixed_point(w, [-0.32; 1.2; 0.19]);
  assert(~fp.stable && abs(fp.spectral_radius - 1.1085) < 1e-3);
  % on the engine, one slope and a sweep of it
  on_engine = {sweep_slope(w, fp.x), quietly(@() walk_sweep(w, 4.25 * deg, fp.x))};
  for k = 1:2
    assert(on_engine{k}.settled && on_engine{k}.period == 2, 'engine %d: period %g', k, ...
           on_engine{k}.period);
  end
  % on the ode45 loop
  r = sweep_slope(w, fp.x, 'Loop', 'ode45', 'Block', 16, 'RepeatTol', 1e-6, 'MaxSteps', 320, ...
                  'RelTol', 1e-8, 'AbsTol', 1e-9);
  assert(r.settled && r.period == 2, 'period %g, settled %d after %d steps', r.period, r.settled, r.steps);
end

function one_options_vocabulary()
  o = walk_options('MaxSteps', 10, 'Block', 4);
  assert(o.MaxSteps == 10 && o.Block == 4);
  % fields given only when set: the record still goes to the engine as it is
  assert(~isfield(walk_options(), 'MaxSteps'));
  [~, known] = walk_options();
  assert(all(ismember({'MaxSteps', 'Threads', 'Block', 'RepeatTol', 'SettleTol', 'ParamTol', ...
                       'Progress', 'SaveTo', 'Gait'}, known)));
  w = planar_walker();
  % a partial struct, name/value pairs, and a struct with pairs: the same answer
  a = find_fixed_point(w, guess(), struct('NewtonTol', 1e-8));
  b = find_fixed_point(w, guess(), 'NewtonTol', 1e-8);
  c = find_fixed_point(w, guess(), walk_options(), 'NewtonTol', 1e-8);
  assert(a.converged && isequal(a.x, b.x, c.x));
  % every kind of call takes pairs
  st = walk_step(w, w.expand(guess()), 'MaxTime', 0.2);
  assert(~st.ok && strcmp(st.reason, 'no contact'));
  [steps, reason] = walk_steps(w, w.expand(guess()), 3, struct('MaxTime', 0.2));
  assert(strcmp(reason, 'no contact') && numel(steps) == 1);
  J = step_jacobian(w, a.x, 'RelTol', 1e-10);
  assert(max(abs(J(:) - a.J(:))) < 1e-6);
  r = sweep_slope(w, a.x, 'Block', 2, 'MaxSteps', 4);
  assert(r.steps == 4 && numel(r.angles) == 2);
  cells = basin_cells(w, [a.x, [-0.27; 0.2; 0]], 'MaxSteps', 5);
  assert(isequal(cells.outcome, [1, 0]));
end

function misspelt_options()
  w = planar_walker();
  x = guess();
  calls = {
    'walk_options',     @() walk_options('Maxsteps', 3),                         'Maxsteps', 'MaxSteps'
    'walk_step',        @() walk_step(w, w.expand(x), struct('Reltol', 1e-9)),   'Reltol', 'RelTol'
    'walk_steps',       @() walk_steps(w, w.expand(x), 2, 'MaxTim', 1),          'MaxTim', 'MaxTime'
    'step_map',         @() step_map(w, x, struct('AbsTOL', 1)),                 'AbsTOL', 'AbsTol'
    'find_fixed_point', @() find_fixed_point(w, x, struct('Newtontol', 1e-8)),   'Newtontol', 'NewtonTol'
    'continue_gait',    @() continue_gait(w, [3, 3.5] * pi / 180, x, 'Paramtol', 1e-9), 'Paramtol', 'ParamTol'
    'sweep_slope',      @() sweep_slope(w, x, struct('Blocks', 2)),              'Blocks', 'Block'
    'walk_sweep',       @() walk_sweep(w, 3 * pi / 180, x, struct('Worker', 1)), 'Worker', 'Workers'
    'grid_gait',        @() grid_gait(w, 0.05, 2, x, 'Modle', 'tavik2'),         'Modle', 'Model'
    'basin_cells',      @() basin_cells(w, x, struct('SettleTo', 1e-8)),         'SettleTo', 'SettleTol'
    'basin_map',        @() basin_map(w, [-0.3, -0.2], [1, 1.1], struct('Gaiit', x)), 'Gaiit', 'Gait'
  };
  for k = 1:size(calls, 1)
    expect_error(calls{k, 2}, sprintf('%s: unknown option ''%s'' (did you mean ''%s''?)', ...
                                      calls{k, 1}, calls{k, 3}, calls{k, 4}));
  end
  % far from any name: no guess offered
  expect_error(@() find_fixed_point(w, x, 'Colour', 'red'), 'find_fixed_point: unknown option ''Colour''');
  % the parallel package's connections (a server that runs whatever it is sent) are no option:
  % runs across machines go over SSH or Slurm (cluster_sweep)
  message = '';
  try
    walk_sweep(w, 3 * pi / 180, x, 'Connections', {});
  catch err
    message = err.message;
  end
  assert(strncmp(message, 'walk_sweep: unknown option ''Connections''', 40), 'Connections: %s', message);
end

function messages_that_say_why()
  deg = pi / 180;
  w = planar_walker();
  fp = find_fixed_point(w, guess());
  % the full state where the reduced one is wanted: the shape, and the way from one to the other
  expect_error(@() find_fixed_point(w, fp.q), ...
               ['find_fixed_point: x0 must have 3 elements [stance angle; stance rate; swing rate], ' ...
                'the reduced post-impact state, not 5 elements (walker.reduce(q) gives it from a ' ...
                'full state q)']);
  expect_error(@() walk_step(w, fp.x), ...
               ['walk_step: q must have 5 elements [stance angle; swing angle; stance rate; swing ' ...
                'rate; aux rate], the planar walker''s state, not 3 elements (walker.expand(x) ' ...
                'gives it from a reduced post-impact state x)']);
  % the engine's messages in the name of the library function called, its text unchanged
  expect_error(@() periodic_gait(w, fp.x, 257), 'periodic_gait: the period k must be a whole number from 1 to 256');
  expect_error(@() terrain_walkers(w, -0.001, 10), ...
               'terrain_walkers: terrain.sigma must lie between 0 and 1 (standard deviation of the footfall heights, a length like L)');
  % a Newton search that does not converge says why, and warns
  lastwarn('');
  evalc('far = find_fixed_point(w, [-1; 5; 5]);');   % the warning's text printed, swallowed
  [text, id] = lastwarn();
  assert(~far.converged && ~far.stable && strcmp(far.stability, 'not converged'));
  assert(~isempty(far.reason) && ~strcmp(far.reason, 'converged'), 'reason: %s', far.reason);
  assert(strcmp(id, 'find_fixed_point:notConverged') && ~isempty(strfind(text, far.reason)));
  % planar only
  s = spatial_walker();
  planar_only = {@() find_fixed_point(s, zeros(6, 1)), @() continue_gait(s, 0.05, guess()), ...
                 @() sweep_slope(s, guess()), @() walk_sweep(s, 0.05, guess()), ...
                 @() grid_gait(s, 0.05, 2, guess())};
  for k = 1:numel(planar_only)
    try
      planar_only{k}();
      error('expected an error');
    catch err
      assert(~isempty(strfind(err.message, ': planar only: the spatial walker')), '%s', err.message);
    end
  end
  % an angle in degrees by mistake, at construction and in a record changed afterwards
  hint = 'is beyond what the walker can walk on (at most 30 deg, 0.5236 rad); angles are in radians';
  steep = w;
  steep.params.slope = 2.5;
  degree_calls = {@() planar_walker('slope', 2.5), 'planar_walker';
                  @() planar_walker('alpha', -40), 'planar_walker';
                  @() spatial_walker('slope', 35), 'spatial_walker';
                  @() find_fixed_point(steep, guess(), 'Loop', 'ode45'), 'find_fixed_point';
                  @() continue_gait(w, [3, 45] * deg, guess()), 'continue_gait';
                  @() walk_sweep(w, [3, 31] * deg, guess()), 'walk_sweep'};
  for k = 1:size(degree_calls, 1)
    try
      degree_calls{k, 1}();
      error('expected an error');
    catch err
      assert(strncmp(err.message, [degree_calls{k, 2}, ':'], numel(degree_calls{k, 2}) + 1) && ...
             ~isempty(strfind(err.message, hint)), '%s', err.message);
    end
  end
  expect_error(@() planar_walker('slope', 2.5), ...
               ['planar_walker: slope = 2.5 rad (143.2 deg) ' hint ': 2.5 deg is 0.0436332 rad']);
  % a NaN parameter: caught before any integration, on the ode45 loop too
  broken = w;
  broken.params.Mp = NaN;
  nan_message = @(f) sprintf('%s: the walker''s parameter Mp is NaN; every parameter must be a finite real number', f);
  expect_error(@() find_fixed_point(broken, guess(), 'Loop', 'ode45'), nan_message('find_fixed_point'));
  expect_error(@() walk_step(broken, fp.q, 'Loop', 'ode45'), nan_message('walk_step'));
  expect_error(@() sweep_slope(broken, guess(), 'Loop', 'ode45'), nan_message('sweep_slope'));
  expect_error(@() planar_walker('Mp', NaN), nan_message('planar_walker'));
  % without the plug-ins on the path: how to get them
  back = onCleanup(without_plugins());
  how = 'plug-in is not on the path: run make plugins and addpath build/mex';
  expect_error(@() walk_step(w, fp.q), ['walk_step: the tavik2 ' how]);
  expect_error(@() find_fixed_point(w, guess()), ['find_fixed_point: the tavik2 ' how]);
  expect_error(@() walk_steps(spatial_walker(), zeros(6, 1), 2), ['walk_steps: the tavik3 ' how]);
  expect_error(@() basin_map(w, [-0.3, -0.2], [1, 1.1]), ['basin_map: the tavik_walk ' how]);
end

function progress_lines()
  % the ode45 loop, serially, lines for a log: each with the time so far, all but the last with
  % an estimate of the time left
  w = planar_walker();
  x = [-0.271, -0.272, -0.273; 1.092, 1.094, 1.096; 0.377, 0.375, 0.372];
  opts = struct('Block', 2, 'MaxSteps', 2, 'Workers', 1, 'Progress', 'lines', 'Loop', 'ode45', ...
                'RelTol', 1e-8, 'AbsTol', 1e-9);
  out = evalc('walk_sweep(w, [3, 3.05, 3.1] * pi / 180, x, opts);');
  lines = regexp(out, 'sweep: \d of 3 slopes[^\n]*', 'match');
  assert(numel(lines) == 3 && ~any(out == sprintf('\r')), 'progress: %s', out);
  for k = 1:2
    assert(~isempty(regexp(lines{k}, sprintf('^sweep: %d of 3 slopes, [\\d.]+ s, about [\\d.]+ s left$', k), 'once')), ...
           'line %d: %s', k, lines{k});
  end
  assert(~isempty(regexp(lines{3}, '^sweep: 3 of 3 slopes, [\d.]+ s$', 'once')), 'last line: %s', lines{3});
  % on the engine, one final line whether the engine reported along the way or not: {call, the
  % final line's pattern}
  p = w.params;
  q = [-0.271; 0.271; 1.092; 0.377; 0] + [0.02; 0; 0; 0; 0];
  fast = struct('Progress', true, 'ProgressInterval', 1e-3);
  runs = {
    @() tavik_walk('walk', 'planar', p, q, 300, fast), 'tavik_walk walk: 300 of 300 steps'
    @() walk_sweep(w, linspace(3, 4, 60) * pi / 180, x(:, 1), 'Threads', 1, 'ProgressInterval', 1e-3, ...
                   'Progress', 'lines'), '(tavik_walk sweep: 60 of 60 values|sweep: 60 of 60 slopes)'
    @() walk_sweep(w, [3, 3.05] * pi / 180, x(:, 1), 'MaxSteps', 2, 'Progress', 'lines'), ...
        '(tavik_walk sweep: 2 of 2 values|sweep: 2 of 2 slopes)'
  };
  for k = 1:size(runs, 1)
    run = runs{k, 1};
    out = evalc('run();');
    finals = regexp(out, runs{k, 2}, 'match');
    assert(numel(finals) == 1, 'run %d: %d final lines: %s', k, numel(finals), out);
  end
end

function help_texts()
  functions = {'walk_step', 'walk_steps', 'step_map', 'step_jacobian', 'find_fixed_point', ...
               'continue_gait', 'sweep_slope', 'walk_sweep', 'grid_gait', 'basin_cells', 'basin_map', ...
               'doubling_boundary', 'bifurcation_curve'};
  for k = 1:numel(functions)
    text = get_help_text(functions{k});
    assert(~isempty(strfind(text, 'walker')), '%s: no word on the walker', functions{k});
    assert(~isempty(strfind(text, 'walk_options')) && ~isempty(strfind(text, 'name/value')), ...
           '%s: no word on the options', functions{k});
  end
  % each word of the results defined where the results are described
  words = {'walk_step', {'''heel strike''', '''fell''', 'the hip reached the ramp', ...
                         '''rolled over''', '''no contact'''};
           'sweep_slope', {'settled'};
           'find_fixed_point', {'stable', 'unit', 'spectral_radius'}};
  for k = 1:size(words, 1)
    text = get_help_text(words{k, 1});
    for j = 1:numel(words{k, 2})
      assert(~isempty(strfind(text, words{k, 2}{j})), '%s does not define %s', words{k, 1}, words{k, 2}{j});
    end
  end
end

function put_back = without_plugins()
  % every entry of the path holding a plug-in taken off it (other tests add builds of their own,
  % and the README's examples add build/mex relative to the repository); the returned function
  % puts them back in their order
  entries = strsplit(path(), pathsep());
  holds = @(d) any(cellfun(@(n) exist(fullfile(d, [n '.mex']), 'file') > 0, ...
                           {'tavik2', 'tavik3', 'tavik_walk'}));
  removed = entries(cellfun(holds, entries));
  for k = 1:numel(removed)
    rmpath(removed{k});
  end
  put_back = @() cellfun(@(d) addpath(d), fliplr(removed));
  if exist('tavik2', 'file') == 3 || exist('tavik_walk', 'file') == 3
    found = which('tavik2');
    put_back();
    error('a plug-in is still found off the path: %s', found);
  end
end
