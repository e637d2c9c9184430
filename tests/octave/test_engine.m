function [cases, slow] = test_engine()
% The native walking engine through the real host: against the ode45 loop, its Jacobian against
% its own step map, period doubling, basins, batches on many threads, help text and messages.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'gait at 3 deg: fixed point and period to 1e-9, eigenvalues to 1e-6 of the ode45 loop', @gait_against_ode45
    'energy lost at heel strike equals the descent per step, to 1e-10 relative', @energy_balance_of_the_gait
    'Jacobian of the step map against central differences of the engine''s own map', @jacobian_against_differences
    'first period doubling at 4.3909 deg (the ode45 sweep), to 1e-4 deg', @period_doubling
    'walks: the library on the engine and on ode45 take the same steps', @library_loops_agree
    'sweep: one slope on one thread and all slopes on every core give the same records', @sweep_on_every_core
    'basin: the gait''s cell reaches the gait, a far start falls at step 1, threads change nothing', @basin_cells_and_threads
    'a grazing swing: one outcome at RelTol 1e-9 to 1e-13, flagged on the step, the walk and the basin cell', @grazing_swing
    'walk: nsteps is the limit (past 512 without MaxSteps); a given MaxSteps still bounds it', @walk_takes_nsteps
    'stability stated: the 4.25 deg gait of a heavy-hipped walker is unstable, and says so', @stability_stated
    'doubling along Mp/M at 4.5 deg found going down, agreeing with going up to 1e-9', @doubling_in_either_direction
    'the leg length from 1.2 to 0.3 in one continuation: at every step the gait at 1.2 scaled, to 1e-10', @leg_length_in_one_call
    'sweep started exactly on the unstable gait at 4.25 deg reports period 2', @sweep_leaves_an_unstable_gait
    'doubling boundary in (slope, Mp/M) through the one-parameter doublings', @doubling_boundary
    'the doubling boundary in L of a heavy-hipped walker: flat, as the gait scales, to 1e-9', @doubling_boundary_in_leg_length
    'multipliers of the planar and the spatial gait converge to 1e-12 as RelTol goes to 1e-13', @multipliers_converge
    'every field of the library''s option records is accepted; SaveTo must be a file name', @library_options_accepted
    'toolbox/walking/option_table.m and walk_options'' help are the engine''s table of options, and walk_options knows its names', @option_table_is_the_engines
    'a slope in degrees: the engine refuses it with the walking library''s text', @slope_in_degrees
    'spatial gait on 3 deg: the planar gait at w = 0; at w = 0.05 two steps return to it, roll unstable', @spatial_gait_on_a_ramp
    'spatial foot placement: the branch in w to 0.1, the LQR width feedback walks 1000 steps where the passive walker rolls over', @spatial_foot_placement
    'the spatial gait in w passes its fold at 0.4349 (a multiplier +1) and goes on back', @spatial_fold_passed
    'help tavik_walk prints the call forms', @help_text
    'bad inputs give the gateway''s messages', @bad_inputs
  };
  % the slow cases, left out of make check
  slow = {@sweep_on_every_core};
end

% ---------------------------------------------------------------- fixtures

function walker = planar3()
  walker = planar_walker('Model', @tavik2, 'slope', 3 * pi / 180);
  walker_set_globals(walker);
end

function x = gait_guess()
  x = [-0.27; 1.09; 0.38];
end

function opts = quiet(varargin)
  opts = struct('Progress', false, varargin{:});
end

% ---------------------------------------------------------------- cases

function gait_against_ode45()
  walker = planar3();
  engine = tavik_walk('fixedpoint', 'planar', walker.params, gait_guess(), quiet());
  assert(engine.converged && engine.residual < 1e-11, 'engine residual %g', engine.residual);
  % the ode45 loop; its central differences are good to ~1e-7 with a step of 1e-5 (truncation
  % falls as the step squared, and its 1e-11 integration is not yet what limits them)
  ode = find_fixed_point(walker, gait_guess(), walk_options('Loop', 'ode45', 'FDStep', 1e-5));
  assert(max(abs(engine.x - ode.x)) < 1e-9, 'fixed points differ by %g', max(abs(engine.x - ode.x)));
  assert(abs(engine.period - ode.period) < 1e-9, 'periods differ by %g', abs(engine.period - ode.period));
  ee = sort_eigs(engine.eigs);
  eo = sort_eigs(ode.eigs);
  assert(max(abs(ee - eo)) < 1e-6, 'eigenvalues differ by %g', max(abs(ee - eo)));
end

function e = sort_eigs(e)
  [~, k] = sort(real(e) + 1e-3 * imag(e));
  e = e(k);
end

function energy_balance_of_the_gait()
  walker = planar3();
  fp = tavik_walk('fixedpoint', 'planar', walker.params, gait_guess(), quiet());
  st = tavik_walk('step', 'planar', walker.params, fp.q, quiet());
  p = walker.params;
  descent = (2 * p.M + p.Mp) * p.g * st.ahead * sin(p.slope);
  assert(abs(st.lost - descent) <= 1e-10 * descent, 'lost %.15g, descent %.15g', st.lost, descent);
  assert(abs(st.guard) <= 1e-13, '|guard| %g at contact', abs(st.guard));
end

function jacobian_against_differences()
  walker = planar3();
  opts = quiet('RelTol', 1e-12, 'AbsTol', 1e-13);
  % at the gait and away from it
  points = {gait_guess(), gait_guess() + [0.02; -0.05; 0.1]};
  h = 1e-5;
  for k = 1:numel(points)
    x = points{k};
    r = tavik_walk('map', 'planar', walker.params, x, opts);
    assert(r.ok, 'no heel strike from x = %s', mat2str(x'));
    D = zeros(3);
    for j = 1:3
      e = zeros(3, 1);
      e(j) = h;
      up = tavik_walk('map', 'planar', walker.params, x + e, opts);
      down = tavik_walk('map', 'planar', walker.params, x - e, opts);
      D(:, j) = (up.P - down.P) / (2 * h);
    end
    assert(max(abs(r.J(:) - D(:))) < 1e-6, 'point %d: |J - differences| %g', k, max(abs(r.J(:) - D(:))));
  end
end

function period_doubling()
  walker = planar3();
  deg = pi / 180;
  c = tavik_walk('continue', 'planar', walker.params, 'slope', [3, 4.6, 0.2] * deg, ...
                 gait_guess(), quiet());
  d = c.doubling;
  assert(d.found, 'no period doubling found: %s', d.reason);
  assert(abs(d.value / deg - 4.3909) < 1e-4, 'doubling at %.6f deg', d.value / deg);
  % there, an eigenvalue is -1 and the branch up to it is stable
  assert(min(abs(d.gait.eigs + 1)) < 1e-6, 'eigenvalues %s', mat2str(d.gait.eigs, 8));
  below = c.values < d.value;
  assert(all(max(abs(c.eigs(:, below))) < 1));
end

function library_loops_agree()
  walker = planar3();
  q = [-0.25; 0.25; 1.0; 0.45; 0.2];
  [se, re] = walk_steps(walker, q, 5, walk_options());
  [so, ro] = walk_steps(walker, q, 5, walk_options('Loop', 'ode45'));
  assert(strcmp(re, 'completed') && strcmp(ro, 'completed'));
  assert(isequal(fieldnames(se), fieldnames(so)), 'the step records differ in their fields');
  assert(max(abs([se.half_angle] - [so.half_angle])) < 1e-8, 'half angles differ');
  assert(max(abs([se.period] - [so.period])) < 1e-8, 'periods differ');
  % falls are found by both, at the same place
  [sf, rf] = walk_steps(walker, [-0.27; 0.27; 0.2; 0; 0], 3, walk_options());
  assert(strcmp(rf, 'fell') && ~sf(end).ok && cos(sf(end).qend(1)) < 1e-6);
end

function sweep_on_every_core()
  deg = pi / 180;
  slopes = [2, 3, 4.6] * deg;
  guesses = repmat([-0.313; 1.159; 0.115], 1, 3);
  opts = struct('Block', 16, 'MaxSteps', 96, 'RepeatTol', 1e-6);
  all_cores = walk_sweep(slopes, guesses, opts);
  for k = 1:numel(slopes)
    one = sweep_slope(slopes(k), guesses(:, k), opts);
    assert(isequaln(one, all_cores(k)), 'slope %g deg differs', slopes(k) / deg);
  end
  assert(all_cores(3).period == 2 && all_cores(3).settled, 'period two at 4.6 deg');
  % the ode45 loop agrees on what the attractor is
  ode = sweep_slope(slopes(3), guesses(:, 3), setfield(opts, 'Loop', 'ode45'));
  assert(ode.period == 2 && max(abs(sort(ode.angles) - sort(all_cores(3).angles))) < 1e-6);
end

function basin_cells_and_threads()
  walker = planar3();
  fp = tavik_walk('fixedpoint', 'planar', walker.params, gait_guess(), quiet());
  far = [-0.27; 0.1; 0];   % far too slow to vault over the stance foot
  b = basin_cells(walker, [fp.x, far], struct('MaxSteps', 60));
  assert(b.outcome(1) == 1 && b.period(1) == 1, 'the gait''s cell: outcome %d', b.outcome(1));
  assert(b.outcome(2) == 0 && b.steps(2) == 1, 'far start: outcome %d at step %d', ...
         b.outcome(2), b.steps(2));
  assert(isnan(b.period(2)));
  % a small map, on one thread and on every core
  angles = linspace(-0.45, -0.1, 9);
  rates = linspace(0.6, 1.6, 7);
  one = basin_map(walker, angles, rates, struct('MaxSteps', 30, 'Threads', 1));
  many = basin_map(walker, angles, rates, struct('MaxSteps', 30, 'Threads', 0));
  assert(isequaln(one.outcome, many.outcome) && isequaln(one.steps, many.steps) && ...
         isequaln(one.period, many.period), 'the map depends on the thread count');
  assert(isequal(size(one.outcome), [7, 9]));
  assert(any(one.outcome(:) == 1) && any(one.outcome(:) == 0), 'expected both gait and falls');
end

function grazing_swing()
  % the swing foot passes under the ramp after the legs cross, comes up at 1.734 s and lands
  % again 27 ms later: a pair of crossings that one integrator step can hold
  walker = heavy_hip(2.5 * pi / 180);
  q = [-0.273; 0.273; 0.92; 0.3914; 0];
  for tol = [1e-9, 1e-10, 1e-11, 1e-12, 1e-13]
    r = tavik_walk('walk', 'planar', walker.params, q, 3, quiet('RelTol', tol));
    assert(strcmp(r.reason, 'completed') && r.steps == 3, 'RelTol %g: %s after %d steps', ...
           tol, r.reason, r.steps);
    assert(abs(r.period(1) - 1.760977) < 1e-6 && r.grazing(1) && r.grazed >= 1, 'RelTol %g', tol);
  end
  fp = tavik_walk('fixedpoint', 'planar', walker.params, gait_guess(), quiet());
  b = basin_cells(walker, [fp.x, q([1 3 4])]);
  assert(isequal(b.grazing, [false, true]) && b.grazed == 1, 'basin cells: grazing %s', ...
         mat2str(b.grazing));
  assert(~tavik_walk('step', 'planar', walker.params, fp.q, quiet()).grazing, 'the gait grazes');
end

function walk_takes_nsteps()
  walker = planar3();
  fp = tavik_walk('fixedpoint', 'planar', walker.params, gait_guess(), quiet());
  r = tavik_walk('walk', 'planar', walker.params, fp.q, 600, quiet());
  assert(strcmp(r.reason, 'completed') && r.steps == 600, '%s after %d', r.reason, r.steps);
  expect_error(@() tavik_walk('walk', 'planar', walker.params, fp.q, 600, quiet('MaxSteps', 100)), ...
               'tavik_walk: nsteps must be a whole number from 1 to MaxSteps (100)');
end

function walker = heavy_hip(slope)
  % the walker of a researcher's own: heavier hip, shorter legs
  walker = planar_walker('slope', slope, 'M', 4, 'Mp', 12, 'L', 0.9);
end

function stability_stated()
  deg = pi / 180;
  p = heavy_hip(4.25 * deg).params;
  f = tavik_walk('fixedpoint', 'planar', p, gait_guess(), quiet());
  assert(f.converged && ~f.stable, 'converged %d stable %d', f.converged, f.stable);
  assert(abs(f.spectral_radius - 1.1085) < 1e-4, 'spectral radius %.6f', f.spectral_radius);
  assert(strcmp(f.stability, sprintf('unstable (|\xce\xbb| = 1.11)')), f.stability);
  g = tavik_walk('fixedpoint', 'planar', planar3().params, gait_guess(), quiet());
  assert(g.stable && strcmp(g.stability, 'stable') && g.spectral_radius < 1);
end

function doubling_in_either_direction()
  deg = pi / 180;
  p = planar_walker('slope', 4.5 * deg).params;
  f = tavik_walk('fixedpoint', 'planar', p, gait_guess(), quiet());
  down = tavik_walk('continue', 'planar', p, 'Mp/M', [3 0.2 -0.02], f.x, quiet());
  d = down.doubling;
  assert(d.found, 'not found going down: %s', d.reason);
  assert(strcmp(d.detail, 'an eigenvalue is already below -1 at the start of the range'), d.detail);
  assert(strcmp(d.direction, 'gains stability'), d.direction);
  assert(numel(down.bifurcations) == 1 && strcmp(down.bifurcations(1).kind, 'period doubling'));
  up = tavik_walk('continue', 'planar', p, 'Mp/M', [0.2 3 0.02], down.x(:, end), quiet());
  assert(up.doubling.found && strcmp(up.doubling.direction, 'loses stability'));
  assert(abs(up.doubling.value - d.value) < 1e-9, 'up %.12f, down %.12f', up.doubling.value, d.value);
  assert(abs(d.gait.eigs(1) + 1) < 1e-6 && imag(d.gait.eigs(1)) == 0);
  % a range that stays beyond: nothing found, NaN, the engine's reason
  beyond = tavik_walk('continue', 'planar', p, 'Mp/M', [3 2.5 -0.1], f.x, quiet());
  assert(~beyond.doubling.found && isnan(beyond.doubling.value) && all(isnan(beyond.doubling.gait.x)));
  assert(strcmp(beyond.doubling.reason, 'an eigenvalue is already below -1 at the start of the range'));
  assert(isempty(beyond.bifurcations) && ~any(beyond.stable));
  % the command under its other name, continue_gait's: the same branch
  same = tavik_walk('continue_gait', 'planar', p, 'Mp/M', [3 2.5 -0.1], f.x, quiet());
  assert(isequaln(same, beyond), 'continue_gait and continue differ');
end

function leg_length_in_one_call()
  % the passive walker's gait scales with L: its angles stay and its rates go as 1/sqrt(L); steps
  % of 0.2 as natural continuation took them lost it at 0.6
  p = planar_walker('L', 1.2, 'slope', 3 * pi / 180).params;
  f = tavik_walk('fixedpoint', 'planar', p, gait_guess(), quiet());
  c = tavik_walk('continue', 'planar', p, 'L', [1.2 0.3 0.2], f.x, quiet());
  assert(strcmp(c.reason, 'completed') && all(c.converged), c.reason);
  assert(c.values(end) == 0.3 && all(diff(c.values) < 0 & diff(c.values) >= -0.2 * (1 + 1e-12)));
  scaled = [f.x(1) * ones(1, numel(c.values)); f.x(2:3) * sqrt(1.2 ./ c.values)];
  assert(max(max(abs(c.x - scaled))) < 1e-10, 'off the scaled gait by %g', max(max(abs(c.x - scaled))));
  % with OnRange the gaits at the range's values, 1.2, 1.0, ..., 0.4 and its end 0.3
  on = tavik_walk('continue', 'planar', p, 'L', [1.2 0.3 0.2], f.x, quiet('OnRange', true));
  assert(max(abs(on.values - [1.2 1 0.8 0.6 0.4 0.3])) < 1e-15, mat2str(on.values));
  scaled = [f.x(1) * ones(1, 6); f.x(2:3) * sqrt(1.2 ./ on.values)];
  assert(max(max(abs(on.x - scaled))) < 1e-10);
end

function doubling_boundary_in_leg_length()
  % natural steps of 0.2 lost it; the angles of the passive walker's gaits do not depend on L
  deg = pi / 180;
  w = planar_walker('M', 3, 'Mp', 15, 'L', 0.8, 'slope', 3 * deg);
  fp = find_fixed_point(w, [-0.27; 1.09; 0.38]);
  b = tavik_walk('boundary', 'planar', w.params, 'slope', [3 5 0.1] * deg, 'L', [0.8 2 0.2], fp.x, ...
                 quiet());
  assert(strcmp(b.reason, 'completed') && all(b.found) && b.values(end) == 2, b.detail);
  assert(max(abs(b.at - b.at(1))) < 1e-9 && abs(b.at(1) / deg - 3.88944186) < 1e-8, ...
         'from %.10f to %.10f deg', min(b.at) / deg, max(b.at) / deg);
end

function multipliers_converge()
  deg = pi / 180;
  walkers = {planar_walker('slope', 3 * deg), spatial_walker('slope', 3 * deg)};
  for k = 1:2
    guess = gait_guess();
    if k == 2
      guess = spatial_gait(walkers{k}).x;
    end
    e = cell(1, 2);
    tols = [1e-12, 1e-13];
    for t = 1:2
      g = tavik_walk('fixedpoint', walkers{k}.kind, walkers{k}.params, guess, ...
                     quiet('RelTol', tols(t), 'AbsTol', tols(t) / 10));
      e{t} = sort(g.eigs);
    end
    assert(max(abs(e{1} - e{2})) < 1e-12, '%s: %g', walkers{k}.kind, max(abs(e{1} - e{2})));
  end
end

function sweep_leaves_an_unstable_gait()
  deg = pi / 180;
  p = heavy_hip(4.25 * deg).params;
  f = tavik_walk('fixedpoint', 'planar', p, gait_guess(), quiet());
  on = tavik_walk('sweep', 'planar', p, 'slope', 4.25 * deg, f.x, quiet());
  off = tavik_walk('sweep', 'planar', p, 'slope', 4.25 * deg, f.x + [1e-6; 0; 0], quiet());
  assert(on.period == 2 && on.settled && on.perturbed == 1, 'on the gait: period %g', on.period);
  assert(off.period == 2 && off.perturbed == 0 && on.spectral_radius < 1);
  assert(max(abs(sort(on.angles) - sort(off.angles))) < 1e-6, 'not the same period-two cycle');
end

function doubling_boundary()
  deg = pi / 180;
  p = planar3().params;
  b = tavik_walk('boundary', 'planar', p, 'slope', [3 5 0.25] * deg, 'Mp/M', [2 3 0.5], ...
                 gait_guess(), quiet());
  assert(strcmp(b.reason, 'completed') && all(b.found), '%s: %s', b.reason, b.detail);
  for k = 1:numel(b.values)
    q = p;
    q.Mp = b.values(k) * q.M;
    c = tavik_walk('continue', 'planar', q, 'slope', [3 5 0.25] * deg, gait_guess(), quiet());
    assert(abs(c.doubling.value - b.at(k)) < 1e-9, 'Mp/M %g: %.12f against %.12f', b.values(k), ...
           c.doubling.value, b.at(k));
  end
end

function library_options_accepted()
  p = planar3().params;
  o = walk_options();
  % the fields the library's records hold when given
  extras = {'MaxSteps', 64, 'Block', 16, 'RepeatTol', 1e-7, 'PeriodTol', 1e-5, 'SettleTol', 1e-8, ...
            'ParamTol', 1e-9, 'MaxSolverSteps', 1e5, 'Progress', 'lines', 'ProgressInterval', 2, ...
            'SaveTo', '', 'Model', 'tavik2', 'Workers', 2, 'Gait', gait_guess()};
  for k = 1:2:numel(extras)
    o.(extras{k}) = extras{k + 1};
  end
  f = tavik_walk('fixedpoint', 'planar', p, gait_guess(), o);
  assert(f.converged && f.stable);
  expect_error(@() tavik_walk('fixedpoint', 'planar', p, gait_guess(), struct('SaveTo', 3)), ...
               'tavik_walk: option SaveTo must be a file name (a character row, or '''' for none)');
  expect_error(@() tavik_walk('fixedpoint', 'planar', p, gait_guess(), struct('Progress', 'loud')), ...
               'tavik_walk: option Progress must be true, false, ''lines'' or ''terminal''');
end

function option_table_is_the_engines()
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  addpath(fullfile(root, 'tools'));
  [table_text, walk_text, engine_text] = write_option_table();
  assert(strcmp(fileread(fullfile(root, 'toolbox', 'walking', 'option_table.m')), table_text), ...
         'toolbox/walking/option_table.m is not the engine''s table of options: run make interface');
  assert(strcmp(fileread(fullfile(root, 'toolbox', 'walking', 'walk_options.m')), walk_text), ...
         'the lists of options in toolbox/walking/walk_options.m are not the engine''s table: run make interface');
  assert(strcmp(fileread(fullfile(root, 'toolbox', 'walking', 'engine_options.m')), engine_text), ...
         'the list of options in toolbox/walking/engine_options.m is not the engine''s table: run make interface');
  t = tavik_walk('options');
  [~, known] = walk_options();
  assert(isequal(known, {t.name}));
end

function slope_in_degrees()
  for angle = {'slope', 'alpha'}
    p = planar3().params;
    p.(angle{1}) = 2.5;
    try
      tavik_internal.walker_check('walk_step', struct('kind', 'planar', 'params', p, 'model', 'tavik2'));
      error('walker_check took %s = 2.5', angle{1});
    catch library
    end
    expect_error(@() tavik_walk('step', 'planar', p, zeros(5, 1)), ...
                 strrep(library.message, 'walk_step:', 'tavik_walk:'));
  end
end

function spatial_gait_on_a_ramp()
  planar = tavik_walk('fixedpoint', 'planar', planar3().params, gait_guess(), quiet());
  walker = spatial_walker('slope', 3 * pi / 180, 'w', 0);
  guess = [0; planar.x(1); 0; planar.x(2); planar.x(3) - planar.x(2)];
  level = tavik_walk('fixedpoint', 'spatial', walker.params, guess + [0.01; 0; 0; 0.02; 0], quiet());
  assert(level.converged && abs(level.period - planar.period) < 1e-9, 'period %.12g', level.period);
  assert(max(abs(level.x - guess)) < 1e-9, 'state differs from the planar gait by %g', ...
         max(abs(level.x - guess)));
  assert(sum(strcmp(level.modes, 'roll')) == 2 && level.roll_radius > 1 && level.pitch_radius < 1);
  walker = spatial_walker('slope', 3 * pi / 180, 'w', 0.05);
  gait = tavik_walk('fixedpoint', 'spatial', walker.params, level.x, quiet());
  assert(gait.converged && ~gait.stable, 'w = 0.05: %s', gait.stability);
  two = tavik_walk('walk', 'spatial', walker.params, gait.q, 2, quiet());
  assert(strcmp(two.reason, 'completed') && two.w == 0.05);
  assert(max(abs(two.q - gait.q)) < 1e-9, 'two steps miss the gait by %g', max(abs(two.q - gait.q)));
end

function spatial_foot_placement()
  walker = spatial_walker('slope', 3 * pi / 180, 'w', 0);
  c = tavik_walk('continue', 'spatial', walker.params, 'w', [0 0.1 0.02], ...
                 [0; -0.271; 0; 1.092; -0.715], quiet());
  assert(strcmp(c.reason, 'completed') && isempty(c.bifurcations) && all(c.roll_radius > 11));
  walker.params.w = 0.1;
  k = tavik_walk('lqr', 'spatial', walker.params, c.x(:, end), [], [], quiet());
  assert(k.designed && k.controllable && k.closed_radius < 1, 'closed loop radius %g', k.closed_radius);
  start = k.x + [1e-3; 0; 0; 0; 0];
  passive = tavik_walk('control', 'spatial', walker.params, start, 1000, ...
                       struct('x', k.x, 'w', 0.1, 'K', zeros(1, 5)), quiet());
  assert(strcmp(passive.reason, 'rolled over') && passive.steps <= 4, '%s after %d', passive.reason, passive.steps);
  r = tavik_walk('control', 'spatial', walker.params, start, 1000, k, quiet());
  assert(strcmp(r.reason, 'completed') && r.steps == 1000 && numel(r.widths) == 1000);
  assert(abs(r.width_mean - 0.1) < 1e-4 && r.width_std < 1e-3 && all(sign(r.widths(1:2:end)) == 1));
  b = tavik_walk('basin', 'spatial', walker.params, [start, k.x - [1e-3; 0; 0; 0; 0]], k, quiet('MaxSteps', 100));
  assert(isequal(b.outcome, [1 1]) && b.controlled);
end

function spatial_fold_passed()
  walker = spatial_walker('slope', 3 * pi / 180);
  c = spatial_continue(walker, 'w', [0.1 0.45 0.01], spatial_gait(walker).x, 'Progress', false);
  fold = c.bifurcations(strncmp({c.bifurcations.kind}, 'fold', 4));
  assert(numel(fold) == 1 && abs(fold.value - 0.434897765) < 1e-8, 'fold at %.9f', fold.value);
  assert(min(abs(fold.eigs - 1)) < 1e-6);
  [top, turn] = max(c.values);
  assert(turn > 1 && turn < numel(c.values) && c.values(end) < top - 0.01);
  assert(all(diff(c.values(1:turn)) > 0) && all(diff(c.values(turn:end)) < 0));
end

function help_text()
  text = evalc('help tavik_walk');
  assert(~isempty(strfind(text, 'tavik_walk(''basin'', kind, params, X, gait, opts)')), ...
         'no call forms in the help text');
  assert(~isempty(strfind(text, 'unknown option')), 'no messages in the help text');
  for word = {'fell', 'rolled over', 'no contact', 'settled', 'stable', 'Ctrl-C', 'SaveTo', ...
              'boundary', 'period doubling', 'Neimark-Sacker', 'fold'}
    assert(~isempty(strfind(text, word{1})), 'help tavik_walk does not define ''%s''', word{1});
  end
end

function bad_inputs()
  walker = planar3();
  p = walker.params;
  q = [-0.25; 0.25; 1.0; 0.45; 0.2];
  cases = {
    @() tavik_walk('step', 'planar'), 'tavik_walk: usage: r = tavik_walk(command, kind, params, ..., opts) with command ''step'', ''walk'', ''map'', ''fixedpoint'', ''continue'', ''sweep'', ''basin'', ''boundary'', ''curve'', ''terrain'', ''periodic'', ''cascade'', ''lyapunov'', ''lqr'' or ''control'' and kind ''planar'', ''spatial'' or ''planar_ab''; see help tavik_walk'
    @() tavik_walk('jump', 'planar', p, q), 'tavik_walk: unknown command ''jump'': use ''step'', ''walk'', ''map'', ''fixedpoint'', ''continue'', ''sweep'', ''basin'', ''boundary'', ''curve'', ''terrain'', ''periodic'', ''cascade'', ''lyapunov'', ''lqr'' or ''control'''
    @() tavik_walk('step', 'biped', p, q), 'tavik_walk: unknown walker ''biped'': use ''planar'', ''spatial'' or ''planar_ab'''
    @() tavik_walk('step', 'planar', rmfield(p, 'Mp'), q), 'tavik_walk: params.Mp is missing'
    @() tavik_walk('step', 'planar', setfield(p, 'g', NaN), q), 'tavik_walk: params.g must be finite'
    @() tavik_walk('step', 'planar', p, q, struct('Reltol', 1e-9)), 'tavik_walk: unknown option ''Reltol'''
    @() tavik_walk('continue', 'planar', p, 'L', [1 0.5 0.1], gait_guess(), struct('OnRange', 'yes')), 'tavik_walk: option OnRange must be true or false'
    @() tavik_walk('basin', 'planar', p, zeros(2, 4), gait_guess()), 'tavik_walk: the starts X must be a 3-by-n matrix (n >= 1), one post-impact start per column'
    @() tavik_walk('sweep', 'spatial', spatial_walker().params, 'slope', 0.05, gait_guess()), 'tavik_walk: the command ''sweep'' is for the planar walker only (the spatial walker has no gait on level ground)'
    @() tavik_walk('control', 'planar', p, q, 10, struct()), 'tavik_walk: the command ''control'' is for the spatial walker only'
    @() tavik_walk('lqr', 'spatial', spatial_walker().params, zeros(5, 1), ones(4, 1), 1), 'tavik_walk: Q must be a 5-by-5 symmetric positive semidefinite matrix, a vector of its 5 diagonal elements, or [] for eye(5)'
  };
  for k = 1:size(cases, 1)
    expect_error(cases{k, 1}, cases{k, 2});
  end
  % a walk_options record is accepted as it is
  r = tavik_walk('step', 'planar', p, q, walk_options());
  assert(r.ok);
end
