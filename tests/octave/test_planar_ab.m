function cases = test_planar_ab()
% The planar walker with its legs' mass at any point through the library: at mid-leg without
% inertia it is the planar walker, along its gaits heel strike takes what the descent gives, and
% the library's functions that need a model plug-in say that it has none.

% SPDX-License-Identifier: BSD-3-Clause

  cases = {
    'at a = L/2, I = 0: the planar walker''s gait, multipliers and first doubling along the slope', @mid_leg_is_planar
    'on a gait the kinetic energy lost at heel strike is the potential energy of one step down', @impact_takes_the_descent
    'the library''s functions take it through the engine, and name what it has not', @library_and_messages
    'on rough terrain: at mid-leg the planar walker''s walkers, step for step; lower, its own', @rough_terrain
    'its walk animated as the planar walker''s is', @animated
  };
end

% ---------------------------------------------------------------- fixtures

function x = guess()
  x = [-0.27; 1.09; 0.38];
end

function d = doubling(walker, x)
  [~, b] = continue_gait(walker, 'slope', (3:0.25:6) * pi / 180, x, 'Progress', false);
  d = b.doubling;
end

% ---------------------------------------------------------------- cases

function mid_leg_is_planar()
  ab = planar_ab_walker('a', 0.5, 'I', 0);
  planar = planar_walker();
  mine = find_fixed_point(ab, guess());
  theirs = find_fixed_point(planar, guess());
  assert(max(abs(mine.x - theirs.x)) < 1e-12, 'gait differs by %g', max(abs(mine.x - theirs.x)));
  assert(max(abs(sort(abs(mine.eigs)) - sort(abs(theirs.eigs)))) < 1e-9, 'multipliers differ');
  assert(abs(mine.period - theirs.period) < 1e-12 && abs(mine.step_length - theirs.step_length) < 1e-12);
  a = doubling(ab, mine.x);
  b = doubling(planar, theirs.x);
  assert(a.found && b.found);
  assert(abs(a.value - b.value) < 1e-10, 'doubling at %.15g, planar %.15g', a.value, b.value);
end

function impact_takes_the_descent()
  % stable and unstable gaits alike: the leg mass near the foot, at mid-leg, near the hip
  cases = {0.3, 0.01; 0.5, 0; 0.7, 0.02; 0.5, 0.05};
  for k = 1:size(cases, 1)
    walker = planar_ab_walker('a', cases{k, 1}, 'I', cases{k, 2});
    fp = find_fixed_point(walker, guess());
    assert(fp.converged, 'a = %g: %s', cases{k, 1}, fp.reason);
    st = walk_step(walker, fp.q);
    p = walker.params;
    % between two heel strikes the hip moves on by one step along the slope: its drop in the
    % slope's gravity is the step length times sin(slope)
    descent = (2 * p.M + p.Mp) * p.g * st.ahead * sin(p.slope);
    assert(st.lost > 0 && abs(st.lost - descent) < 1e-9 * descent, ...
           'a = %g: lost %.12g, descent %.12g', cases{k, 1}, st.lost, descent);
    % the swing itself conserves energy: what the walker has after the impact it has before
    % the next one (both from the new stance foot)
    next = walk_step(walker, st.qplus);
    assert(abs((next.Tminus + next.Vminus) - (st.Tplus + st.Vplus)) < 1e-9 * st.Tminus);
  end
end

function library_and_messages()
  walker = planar_ab_walker('a', 0.45);
  fp = find_fixed_point(walker, guess());
  assert(numel(fp.q) == 4 && isequal(walker.expand(fp.x), fp.q));
  c = gait_cascade(walker, 'slope', [3 5 0.25] * pi / 180, fp.x, 1, 'Progress', false);
  assert(numel(c.doublings) == 1);
  s = sweep_slope(walker, fp.x);
  assert(s.settled && s.period == 1);
  b = basin_cells(walker, [fp.x, fp.x + [0.3; 0; 0]], 'Gait', fp.x);
  assert(isequal(b.outcome(:)', [1 0]));
  expect_error(@() walk_step(walker, fp.q, 'Loop', 'ode45'), ...
               ['use_engine: the planar_ab walker has no model plug-in for the ode45 loop ' ...
                '(Loop ''ode45''): it walks on the native engine only (tavik_walk)']);
  expect_error(@() continue_gait(walker, 'c', [0 0.1], fp.x), ...
               ['continue_gait: the parameter of the planar_ab walker to vary must be ''slope'', ' ...
                '''Mp/M'', ''L'' or ''a/L'', not ''c''']);
  expect_error(@() walk_step(walker, [fp.q; 0]), ...
               ['walk_step: q must have 4 elements [stance angle; swing angle; stance rate; ' ...
                'swing rate], the planar_ab walker''s state, not 5 elements']);
  expect_error(@() planar_ab_walker('c', 0.5), 'planar_ab_walker: unknown parameter ''c''');
  expect_error(@() find_fixed_point(planar_ab_walker('a', 1), fp.x), ...
               'find_fixed_point: bad parameters or options: a leg mass at the hip (a = L) needs I > 0');
end

function rough_terrain()
  opts = {'Progress', false, 'Gait', guess(), 'MaxSteps', 300};
  planar = terrain_walkers(planar_walker(), 0.002, 24, opts{:});
  mid = terrain_walkers(planar_ab_walker('a', 0.5), 0.002, 24, opts{:});
  assert(isequal(mid.steps, planar.steps));
  % the mass lower on the legs: a gait nearer its first doubling, which rough ground ends sooner
  low = terrain_walkers(planar_ab_walker('a', 0.35), 0.002, 24, opts{:});
  assert(~isequal(low.steps, planar.steps));
  assert(low.mean < planar.mean);
end

function animated()
  walker = planar_ab_walker('a', 0.6);
  gait = find_fixed_point(walker, guess());
  steps = walk_steps(walker, gait.q, 2, 'Progress', false, 'KeepTrajectory', true);
  file = [tempname(), '.gif'];
  cleanup = onCleanup(@() delete(file));
  animate_walk(walker, steps, file, 'Frames', 6);
  info = imfinfo(file);
  assert(numel(info) == 6);
end
