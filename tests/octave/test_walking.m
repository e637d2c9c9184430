function cases = test_walking()
% Walking loop: contacts, energy, the gait at 3 degrees, the hip-width flip,
% one slope of the sweep, and the plain-MATLAB peers against the plug-ins.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'planar fixed point at 3 deg: residual < 1e-9 and the published anchors', @fixed_point_at_three_degrees
    'refined contacts: |guard| < 1e-10, swing foot ahead, mid-swing scuff skipped', @refined_contacts
    'energy: T + V conserved along swings, kinetic energy never gained at impact', @energy_bookkeeping
    'the library''s energy is the engine''s (the models'' own) to rounding, planar and spatial, on ramps', @energy_as_the_engine
    'spatial loop negates w at every heel strike and restores the caller''s w', @hip_width_flip
    'spatial walker on a ramp: the engine walks it down the slope, the ode45 loop refuses it', @spatial_ramp
    'falls end the walk, also within the first solver step', @falls_are_detected
    'sweep at 4.6 deg settles on the period-two gait', @one_slope_of_the_sweep
    'sweep table: a walk still settling near the doubling is marked so, not taken for period 2', @sweep_table_marks_unsettled
    'environment variables of the make scripts: checked where read, with the variable''s name', @environment_numbers
    'peers: same results as the plug-ins; unresolvable calls raise errors', @peers_match_plugins
    'the record''s parameters are used whatever the globals hold, and the caller''s come back', @record_over_globals
    'the caller''s globals come back after an error inside a run', @globals_after_error
    'find_fixed_point from a start that does not complete a step: its own message', @no_step_no_fixed_point
    'step table header and rows; sweep progress as whole lines for a log', @printed_output
  };
end

% ---------------------------------------------------------------- fixtures

function walker = planar_fixture(varargin)
  [model2, ~] = walking_models();
  walker = planar_walker('Model', model2, varargin{:});
  walker_set_globals(walker);
end

function walker = spatial_fixture(varargin)
  [~, model3] = walking_models();
  walker = spatial_walker('Model', model3, varargin{:});
  walker_set_globals(walker);
end

function x = gait_guess()
  % near the 3 degree gait: post-impact stance angle, stance rate, swing rate
  x = [-0.27; 1.08; 0.30];
end

function q = spatial_start()
  % forward speed, rolled a little; two heel strikes before rolling over
  q = [-0.05; -0.15; 0.30; 0; 0.80; -1.00];
end

% ---------------------------------------------------------------- cases

function fixed_point_at_three_degrees()
  walker = planar_fixture();
  fp = find_fixed_point(walker, gait_guess(), walk_options());
  % an independent evaluation of the step map at the answer
  assert(max(abs(step_map(walker, fp.x) - fp.x)) < 1e-9, 'P(x) - x too large');
  assert(fp.x(1) < 0 && fp.x(2) > 0, 'gait walks down the ramp, toward +x');
  % published values read off figures, +-2 %
  anchors = [fp.half_angle, 0.271;
             fp.period, 0.735;
             abs(fp.x(2)), 1.08;
             max(abs(fp.eigs))^2, 0.332];
  dev = abs(anchors(:, 1) ./ anchors(:, 2) - 1);
  assert(all(dev < 0.02), 'anchor off by %s', mat2str(dev', 3));
  % post-impact legs mirrored: the half inter-leg angle is the stance angle
  assert(abs(fp.half_angle + fp.x(1)) < 1e-9);
  assert(max(abs(fp.eigs)) < 1, 'the 3 degree gait is stable');
end

function refined_contacts()
  cases = {planar_fixture(), [-0.25; 0.25; 1.0; 0.45; 0.2], 6;
           spatial_fixture(), spatial_start(), 3};
  for k = 1:size(cases, 1)
    walker = cases{k, 1};
    opts = walk_options('KeepTrajectory', true);
    [steps, ~] = walk_steps(walker, cases{k, 2}, cases{k, 3}, opts);
    steps = steps([steps.ok]);
    assert(numel(steps) >= 2, '%s: fewer than two heel strikes', walker.kind);
    for j = 1:numel(steps)
      s = steps(j);
      this = walker_of_step(walker, j);
      assert(abs(walker_guard(this, s.qminus)) < 1e-10, '%s: |guard| %g', ...
             walker.kind, abs(walker_guard(this, s.qminus)));
      assert(abs(s.guard) < 1e-10);
      assert(swing_foot_ahead(this, s.qminus) > 0.05, '%s: swing foot not ahead', walker.kind);
    end
  end
  % the planar swing foot dips below the ramp mid-swing while the legs
  % cross; that zero of the guard must not end the step
  walker = planar_fixture();
  assert(walker.params.slope == 3 * pi / 180);
  st = walk_step(walker, walker.expand(gait_guess()), walk_options('KeepTrajectory', true));
  G = arrayfun(@(j) walker_guard(walker, st.y(j, :)'), 1:size(st.y, 1));
  assert(any(G(2:end - 1) < 0), 'expected the scuff below the ramp');
  assert(st.period > 0.6 && st.half_angle > 0.2, 'stopped at the scuff');
  assert(abs(st.qminus(1) + st.qminus(2)) < 1e-9, 'legs mirrored at heel strike');
end

function energy_bookkeeping()
  % planar on a 3 deg ramp and spatial on level ground
  walkers = {planar_fixture(), planar_fixture().expand(gait_guess()) + [0.01; -0.01; 0; 0; 0.3];
             spatial_fixture(), spatial_start()};
  for k = 1:size(walkers, 1)
    walker = walkers{k, 1};
    [steps, ~] = walk_steps(walker, walkers{k, 2}, 3, walk_options('KeepTrajectory', true));
    steps = steps([steps.ok]);
    for j = 1:numel(steps)
      s = steps(j);
      % during the swing the hip width in force is the one before impact
      this = walker_of_step(walker, j);
      E = zeros(size(s.t));
      for i = 1:numel(s.t)
        [T, V] = walker_energy(this, s.y(i, :)');
        E(i) = T + V;
      end
      assert(max(abs(E - E(1))) < 1e-8 * abs(E(1)), '%s: energy drifts by %g', ...
             walker.kind, max(abs(E - E(1))));
      assert(s.Tplus <= s.Tminus && s.lost > 0, '%s: kinetic energy gained', walker.kind);
      if strcmp(walker.kind, 'spatial')
        % level ground: the new stance foot is at the old one's height
        assert(abs(s.Vplus - s.Vminus) < 1e-8, 'spatial: V jumps at impact');
      else
        % V is measured from the stance foot, which moves s down the ramp
        p = walker.params;
        shift = (2*p.M + p.Mp) * p.g * s.ahead * sin(p.slope);
        assert(abs(s.Vplus - s.Vminus - shift) < 1e-9, 'planar: datum shift');
      end
    end
  end
  % on the gait the impact takes exactly what the descent gave
  walker = planar_fixture();
  x = [-0.271028680498838; 1.092383589884313; 0.377373948908730];
  st = walk_step(walker, walker.expand(x));
  p = walker.params;
  assert(abs(st.lost - (2*p.M + p.Mp) * p.g * st.ahead * sin(p.slope)) < 1e-8);
end

function this = walker_of_step(walker, j)
  % the walker of step j of a walk: the spatial one mirrored at every heel strike
  this = walker;
  if strcmp(walker.kind, 'spatial')
    this.params.w = walker.params.w * (-1)^(j - 1);
  end
end

function hip_width_flip()
  walker = spatial_fixture('w', 0.1);
  global w
  % one step: the state after the impact belongs to the mirrored walker
  [st, next] = walk_step(walker, spatial_start());
  assert(st.ok && st.w_next == -0.1 && next.params.w == -0.1, 'mirrored walker not returned');
  assert(w == 0.1, 'walk_step must leave the caller''s w as it was');
  % a walk negates it at each step and leaves the caller's value alone
  [steps, ~, ~, last] = walk_steps(walker, spatial_start(), 3);
  n = sum([steps.ok]);
  assert(n >= 2);
  assert(isequal([steps(1:n).w_next], -0.1 * (-1).^(0:n - 1)), 'w not negated at every impact');
  assert(last.params.w == 0.1 * (-1)^n, 'walk_steps returned the wrong walker');
  assert(w == 0.1, 'caller''s w changed');
  % the next step of the mirrored walker is the step the walk took
  st2 = walk_step(next, st.qplus);
  assert(max(abs(st2.qplus - steps(2).qplus)) < 1e-12, 'second step differs');
  % the caller's w comes back also when the walk is interrupted by an error
  opts = walk_options('OnStep', @(k, s) error('stop here'));
  w = 0.3;
  try
    walk_steps(walker, spatial_start(), 3, opts);
    error('expected an error');
  catch err
    assert(strcmp(err.message, 'stop here'));
  end
  assert(w == 0.3, 'w not restored after an error');
end

function energy_as_the_engine()
  % walker_energy is the library's Octave form of the models' energy, for the loops that walk
  % without the engine: at contact and just after it, it must give the engine's numbers
  if exist('tavik_walk', 'file') ~= 3
    return;
  end
  planar = planar_walker('slope', 4 * pi / 180, 'alpha', 0.01);
  starts = {planar, planar.expand(gait_guess()) + [0.01; -0.01; 0; 0; 0.3]
            spatial_walker(), spatial_start()
            spatial_walker('slope', 0.05), spatial_start()};
  for k = 1:rows(starts)
    walker = starts{k, 1};
    s = tavik_walk('step', walker.kind, walker.params, starts{k, 2});
    assert(s.ok, 'case %d: %s', k, s.reason);
    next = walker;
    if isfield(s, 'w') && ~isnan(s.w)
      next.params.w = s.w;   % the mirrored walker after the impact
    end
    [Tm, Vm] = walker_energy(walker, s.qminus);
    [Tp, Vp] = walker_energy(next, s.qplus);
    got = [Tm, Vm, Tp, Vp];
    want = [s.Tminus, s.Vminus, s.Tplus, s.Vplus];
    assert(all(abs(got - want) <= 1e-12 * max(abs(want))), 'case %d: %s against %s', k, ...
           mat2str(got, 17), mat2str(want, 17));
  end
end

function spatial_ramp()
  walker = spatial_walker('slope', 0.05);
  engine = walk_options('Loop', 'engine', 'KeepTrajectory', true);
  [steps, ~] = walk_steps(walker, spatial_start(), 3, engine);
  steps = steps([steps.ok]);
  assert(numel(steps) >= 1, 'no heel strike on the ramp');
  level = walk_step(spatial_walker(), spatial_start(), engine);
  assert(abs(steps(1).period - level.period) > 1e-3, 'the slope changed nothing');
  p = walker.params;
  for j = 1:numel(steps)
    s = steps(j);
    this = walker_of_step(walker, j);
    E = zeros(size(s.t));
    for i = 1:numel(s.t)
      [T, V] = walker_energy(this, s.y(i, :)');
      E(i) = T + V;
    end
    assert(max(abs(E - E(1))) < 1e-8 * abs(E(1)), 'ramp: energy drifts by %g', max(abs(E - E(1))));
    % the impact takes kinetic energy only; V moves with its datum, s.ahead down the ramp
    assert(s.Tplus <= s.Tminus && s.lost > 0, 'ramp: kinetic energy gained');
    shift = (2*p.M + p.Mp) * p.g * s.ahead * sin(p.slope);
    assert(abs(s.Vplus - s.Vminus - shift) < 1e-9, 'ramp: datum shift');
  end
  expect_error(@() walk_step(walker, spatial_start(), walk_options('Loop', 'ode45')), ...
               ['walk_step: the spatial walker on a ramp (slope ~= 0) walks on the engine only ', ...
                '(tavik_walk, Loop ''engine''); tavik3 and the ode45 loop are on level ground']);
end

function falls_are_detected()
  % planar walker too slow to vault over the stance foot falls back
  walker = planar_fixture();
  [steps, reason] = walk_steps(walker, [-0.27; 0.27; 0.2; 0; 0], 3, walk_options());
  assert(strcmp(reason, 'fell') && ~steps(end).ok, 'planar: %s', reason);
  assert(cos(steps(end).qend(1)) < 1e-6, 'planar: hip not down');
  % spatial walker already near its roll limit, rolling outward: over at once
  walker = spatial_fixture();
  [steps, reason] = walk_steps(walker, [0.48; -0.2; 0.4; 1.0; 1.0; -0.5], 3, walk_options());
  assert(strcmp(reason, 'rolled over') && numel(steps) == 1, 'spatial: %s', reason);
  assert(abs(steps(1).qend(1)) >= 0.5 && abs(steps(1).qend(1)) < 0.55);
end

function one_slope_of_the_sweep()
  % at 4.6 deg the period-one gait is unstable and the walker settles on
  % a gait of long and short steps; start, as the sweep does, near the
  % period-one gait
  [model2, ~] = walking_models();
  r = sweep_slope(4.6 * pi / 180, [-0.313; 1.159; 0.115], ...
                  struct('Model', model2, 'Block', 16, 'MaxSteps', 96, 'RepeatTol', 1e-6));
  assert(r.settled, 'transient did not die out in %d steps', r.steps);
  assert(r.period == 2, 'expected period two, got %g', r.period);
  a = sort(r.angles);
  assert(a(end) - a(1) > 0.01, 'long and short steps expected');
  % alternating, not two blocks of equal steps
  assert(all(abs(diff(r.angles)) > 0.01));
end

function sweep_table_marks_unsettled()
  % just below the doubling (|eigenvalue| 0.999) the walk from the 4.6 deg start is still
  % alternating after 512 steps; at 4.6 deg it settles on the period-two gait
  [model2, ~] = walking_models();
  deg = pi / 180;
  x = [-0.313; 1.159; 0.115];
  opts = struct('Model', model2, 'Workers', 1, 'Progress', 'lines');
  evalc('r = walk_sweep([4.39, 4.6] * deg, [x, x], opts);');
  assert(~r(1).settled && r(2).settled, 'settled: %s', mat2str([r.settled]));
  fall = struct('slope', 5.5 * deg, 'angles', nan(32, 1), 'steps', 20, 'settled', false, ...
                'period', NaN, 'reason', 'fell');
  rows = sweep_attractors([r, fall, setfield(fall, 'slope', 5.6 * deg)]);
  want = {sprintf('period %d?, not settled after 512 steps', r(1).period), 'period 2', ...
          'the walker falls'};
  assert(isequal({rows.what}, want), 'rows: %s', strjoin({rows.what}, ' | '));
  assert(isequal([rows.first; rows.last], [r.slope, 5.5 * deg; r.slope, 5.6 * deg]));
end

function environment_numbers()
  name = 'TAVIK_TEST_NUMBER';
  restore = onCleanup(@() unsetenv(name));
  whole = @(v) v >= 2 && v == round(v);
  unsetenv(name);
  assert(tavik_internal.env_number(name, 201, whole, 'a whole number of at least 2', 'basin_main') == 201);
  setenv(name, ' 101 ');
  assert(tavik_internal.env_number(name, 201, whole, 'a whole number of at least 2', 'basin_main') == 101);
  setenv(name, '5e-2');
  assert(tavik_internal.env_number(name, [], @(v) v > 0, 'positive', 'sweep_main') == 0.05);
  for text = {'abc', '0', '2.5', 'Inf', 'NaN', '7 steps', '0,05', '2i'}
    setenv(name, text{1});
    expect_error(@() tavik_internal.env_number(name, 201, whole, 'a whole number of at least 2', 'basin_main'), ...
                 sprintf('basin_main: %s must be a whole number of at least 2, not "%s"', name, text{1}));
  end
end

function peers_match_plugins()
  % errors for calls the peers cannot resolve
  planar_fixture('Model', @tavik2_peer);
  q5 = [0.2; -0.3; -1.1; 0.4; 0.25];
  bad = {@() tavik2_peer(), @() tavik2_peer(1, 2), @() tavik2_peer(q5, 'x'), ...
         @() tavik3_peer(q5), @() tavik3_peer(zeros(6, 1), 3)};
  for k = 1:numel(bad)
    raised = false;
    try
      bad{k}();
    catch
      raised = true;
    end
    assert(raised, 'call %d should raise an error', k);
  end
  clear -global
  raised = false;
  try
    tavik2_peer(q5);
  catch
    raised = true;
  end
  assert(raised, 'missing globals should raise an error');
  assert(isempty(who('global')), 'the peer must not create globals');
  if exist('tavik2', 'file') ~= 3 || exist('tavik3', 'file') ~= 3
    return;  % plug-ins not built: nothing to compare with
  end
  states5 = {q5, [-0.15; 0.25; 0.9; -1.8; -0.6]};
  planar_fixture();
  for k = 1:numel(states5)
    q = states5{k};
    for f = 'sig'
      a = tavik2(q, f); b = tavik2_peer(q, f);
      assert(max(abs(a - b)) <= 1e-12 * max(1, max(abs(a))), 'tavik2 flag %s', f);
    end
    assert(isequal(tavik2(0, q), tavik2(0, q')));
  end
  states6 = {[0.03; 0.05; -0.1; -0.1; 0.6; -1.5], [0.3; -0.7; 1.1; 0.8; -1.3; 2.1]};
  for wv = [0.1, -0.1]
    spatial_fixture('w', wv);
    for k = 1:numel(states6)
      q = states6{k};
      for f = 'sig'
        a = tavik3(0, q, f); b = tavik3_peer(0, q, f);
        assert(isequal(size(a), [6 1]) && isequal(size(b), [6 1]));
        assert(max(abs(a - b)) <= 1e-12 * max(1, max(abs(a))), 'tavik3 flag %s', f);
      end
    end
  end
end

function record_over_globals()
  % the walk of the issue: globals left at 4 deg, a record at 3 deg
  planar_globals(4 * pi / 180);
  walker = planar_walker();
  st = walk_step(walker, walker.expand([-0.271028680498838; 1.092383589884313; 0.377373948908730]));
  assert(abs(st.period - 0.7343) < 1e-4, 'walked with the globals: period %.4f s', st.period);
  % every entry point that integrates: the same answer whatever the globals hold, and the
  % caller's globals as they were afterwards, absent ones absent
  [model2, model3] = walking_models();
  planar = planar_walker('Model', model2);
  spatial = spatial_walker('Model', model3);
  x = [-0.271; 1.092; 0.377];
  fast = walk_options('RelTol', 1e-8, 'AbsTol', 1e-9, 'MaxNewton', 1);
  % one Newton iteration does not reach NewtonTol: that warning is not what is tested here
  quiet = warning('off', 'find_fixed_point:notConverged');
  restore = onCleanup(@() warning(quiet));
  runs = {
    'walk_step',        @() walk_step(planar, planar.expand(x), fast).qplus
    'walk_steps',       @() spatial_walk_end(spatial)
    'step_map',         @() step_map(planar, x, fast)
    'step_jacobian',    @() step_jacobian(planar, x, fast)
    'find_fixed_point', @() find_fixed_point(planar, x, fast).x
    'continue_gait',    @() continue_gait(3 * pi / 180, x, setfield(fast, 'Model', model2)).x
    'sweep_slope',      @() sweep_slope(3 * pi / 180, x, struct('Model', 'tavik2', 'Block', 2, 'MaxSteps', 2)).angles
    'walker_guard',     @() walker_guard(spatial, spatial_start())
  };
  for k = 1:size(runs, 1)
    clear -global
    reference = runs{k, 2}();
    assert(isempty(who('global')), '%s left globals behind: %s', runs{k, 1}, strjoin(who('global'), ' '));
    % globals of another walker: heavier, on a steeper slope, wider
    planar_globals(4 * pi / 180);
    global M l w
    M = 7; l = 0.8; w = -0.3;
    before = global_values();
    answer = runs{k, 2}();
    assert(isequal(answer, reference), '%s: the globals changed the answer', runs{k, 1});
    assert(isequal(global_values(), before), '%s: the caller''s globals changed', runs{k, 1});
  end
end

function q = spatial_walk_end(walker)
  [~, ~, q] = walk_steps(walker, spatial_start(), 2, walk_options('RelTol', 1e-8, 'AbsTol', 1e-9));
end

function v = global_values()
  names = sort(who('global'));
  v = cell(numel(names), 2);
  for k = 1:numel(names)
    v{k, 1} = names{k};
    eval(sprintf('global %s; v{k, 2} = %s;', names{k}, names{k}));
  end
end

function globals_after_error()
  planar_globals(4 * pi / 180);
  global slope w
  w = 0.25;
  % a model that fails mid-swing, and a callback that fails after a step
  broken = planar_walker('Model', @(varargin) error('model broke'));
  failing = walk_options('OnStep', @(k, st) error('stop here'));
  runs = {@() walk_step(broken, [-0.27; 0.27; 1.09; 0.38; 0]), 'model broke'
          @() find_fixed_point(broken, [-0.27; 1.09; 0.38]), 'model broke'
          @() walk_steps(spatial_walker(), spatial_start(), 3, failing), 'stop here'};
  for k = 1:size(runs, 1)
    try
      runs{k, 1}();
      error('expected an error');
    catch err
      assert(strcmp(err.message, runs{k, 2}), 'unexpected error: %s', err.message);
    end
    assert(slope == 4 * pi / 180 && w == 0.25, 'run %d: the caller''s globals were not restored', k);
  end
end

function no_step_no_fixed_point()
  % far too slow to vault over the stance foot: it falls back
  try
    find_fixed_point(planar_walker(), [-0.27; 0.2; 0]);
    error('expected an error');
  catch err
    want = 'find_fixed_point: the walker does not complete a step from x = [-0.27 0.2 0]: fell at t = ';
    assert(strncmp(err.message, want, numel(want)), 'got: %s', err.message);
  end
end

function printed_output()
  [model2, model3] = walking_models();
  planar = planar_walker('Model', model2);
  header = evalc('print_step_row(planar, 0, [], true)');
  assert(~isempty(strfind(header, 'period/s')) && ~isempty(strfind(header, 'half-angle')));
  spatial = spatial_walker('Model', model3);
  st = walk_step(spatial, spatial_start());
  row = strtrim(evalc('print_step_row(spatial, 1, st)'));
  fields = str2double(strsplit(row));
  assert(fields(end) == -0.1, 'the spatial row ends with the next step''s hip width');
  % the sweep's progress for a log: whole lines, no carriage returns
  slopes = [3, 3.1] * pi / 180;
  x = [-0.271, -0.272; 1.092, 1.094; 0.377, 0.375];
  opts = struct('Model', 'tavik2', 'Block', 2, 'MaxSteps', 2, 'Workers', 1, 'Progress', 'lines');
  out = evalc('walk_sweep(slopes, x, opts);');
  assert(~any(out == sprintf('\r')), 'carriage return in progress meant for a log');
  assert(~isempty(strfind(out, 'sweep: 2 of 2 slopes')), 'no progress line: %s', out);
  % whether the output is a terminal, as a child Octave sees it through a pipe and a terminal
  toolbox = fullfile(fileparts(fileparts(fileparts(mfilename('fullpath')))), 'toolbox');
  probe = [tempname() '.sh'];
  fid = fopen(probe, 'w');
  fprintf(fid, 'octave-cli --no-history --norc --quiet --eval "addpath(''%s''); printf(''[%%d]'', tavik_internal.stdout_is_terminal())"\n', toolbox);
  fclose(fid);
  remove = onCleanup(@() delete(probe));
  [~, to_pipe] = system(['sh ' probe]);
  assert(~isempty(strfind(to_pipe, '[0]')), 'a pipe taken for a terminal: %s', to_pipe);
  [~, to_tty] = system(['script -qec "sh ' probe '" /dev/null']);
  assert(~isempty(strfind(to_tty, '[1]')), 'a terminal not recognised: %s', to_tty);
end
