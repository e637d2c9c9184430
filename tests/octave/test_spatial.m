function [cases, slow] = test_spatial()
% The spatial walker's gait on a ramp through the library: the gait and its symmetries, the gait
% along the hip width, foot placement that holds the walker up, the roll basin, the pictures, and
% the library's messages.

% SPDX-License-Identifier: BSD-3-Clause

  cases = {
    'the gait from no guess: one step mirrors it, two return to it; the roll mode unstable', @gait_from_no_guess
    'symmetries: the mirrored walker has the mirrored gait, heavier legs and hip the same gait', @mirror_and_mass
    'dynamic similarity: legs twice as long (w too) walk the same angles at rates / sqrt(2)', @longer_legs
    'the gait followed in w from the planar gait at w = 0 ends on the gait found directly', @width_continuation
    'light hips on long legs: the gait without a guess is the long-step planar gait followed out in w', @long_step_start
    'the modes along w keep their names; a pitch doubling on the slope says the gait stays unstable', @modes_and_crossings
    'LQR foot placement: a push the passive walker rolls over from dies out, by the closed loop''s rate', @controlled_push
    'the replayed controlled walk strikes the ground in the engine''s states, with its widths', @replayed_walk
    'roll basin: the gait''s cell reaches it, a hard push rolls over; the controller widens the basin', @roll_basins
    'plot_roll draws the gait''s two steps; steps without a trajectory are refused', @gait_picture
    'pictures of a controlled walk: plot_roll with the widths'' panel, the animation from the front alone', @controlled_pictures
    'bad inputs give the library''s messages', @bad_inputs
  };
  slow = {};
end

% ---------------------------------------------------------------- fixtures

function walker = on_ramp(varargin)
  walker = spatial_walker('slope', 3 * pi / 180, varargin{:});
end

function S = mirror()
  S = diag([-1, 1, -1, 1, 1]);   % the roll and its rate negated
end

% ---------------------------------------------------------------- cases

function gait_from_no_guess()
  walker = on_ramp();
  g = spatial_gait(walker);
  assert(g.converged && g.residual < 1e-11, 'residual %g', g.residual);
  % one step hands over the mirror image, two steps are the cycle
  one = tavik_walk('map', 'spatial', walker.params, g.x, struct('Progress', false));
  assert(max(abs(one.P - mirror() * g.x)) < 1e-11 && one.w_next == -walker.params.w);
  assert(numel(g.records) == 2 && all([g.records.ok]) && g.records(2).w_next == walker.params.w);
  assert(max(abs(g.records(2).qplus - g.q)) < 1e-10, 'two steps miss the gait by %g', ...
         max(abs(g.records(2).qplus - g.q)));
  % the passive walker does not keep its balance sideways: its roll mode is what grows
  roll = strcmp(g.modes, 'roll');
  assert(~g.stable && g.roll_radius > 1 && g.pitch_radius < 1 && any(roll) && any(~roll));
  assert(max(abs(g.eigs_two_step - sort_like(g.eigs .^ 2, g.eigs_two_step))) < 1e-8 * g.roll_radius ^ 2);
  % the step goes down the ramp: the potential energy lost is the kinetic energy lost at impact
  st = g.records(1);
  assert(st.lost > 0 && abs((st.Tminus + st.Vminus) - (g.records(2).Tminus + g.records(2).Vminus)) < 1e-8);
end

function v = sort_like(values, reference)
  % the values in the order of the reference, each matched to its nearest
  v = zeros(size(reference));
  left = values;
  for k = 1:numel(reference)
    [~, i] = min(abs(left - reference(k)));
    v(k) = left(i);
    left(i) = [];
  end
end

function mirror_and_mass()
  g = spatial_gait(on_ramp());
  left = spatial_gait(on_ramp('w', -0.1), mirror() * g.x);
  assert(left.converged && max(abs(left.x - mirror() * g.x)) < 1e-11);
  assert(max(abs(left.eigs - g.eigs)) < 1e-8 * max(abs(g.eigs)) && isequal(left.modes, g.modes));
  heavy = spatial_gait(on_ramp('M', 10, 'Mp', 20));
  assert(max(abs(heavy.x - g.x)) < 1e-10 && abs(heavy.period - g.period) < 1e-10);
end

function walker = light_hips()
  % their planar long step (0.7253 s) followed out in w is the gait; Newton straight from it at
  % w = 0.3 lands on the short step's (0.5785 s)
  walker = spatial_walker('M', 6, 'Mp', 4, 'l', 1.2, 'slope', 4 * pi / 180, 'w', 0.3);
end

function long_step_start()
  g = spatial_gait(light_hips());
  assert(g.converged && abs(g.period - 0.7202) < 1e-4, 'period %.5f s', g.period);
  assert(strcmp(g.branch, 'the long-step planar gait (period 0.7253 s) followed out in w'), g.branch);
  assert(abs(g.planar_period - 0.7253) < 1e-4 && abs(g.roll_radius - 6.44) < 0.01);
  % from the guess: Newton stays on it, and says where it came from
  again = spatial_gait(light_hips(), g.x);
  assert(max(abs(again.x - g.x)) < 1e-10 && strcmp(again.branch, 'from the guess') && ...
         isnan(again.planar_period));
  % the planar walker's two gaits: the short step has the shorter period
  p = light_hips().params;
  legs = planar_walker('M', p.M, 'Mp', p.Mp, 'L', p.l, 'slope', p.slope);
  pace = [1; sqrt(1 / 1.2); sqrt(1 / 1.2)];   % the rates of make walk's legs at l = 1.2 m
  short = tavik_walk('fixedpoint', 'planar', legs.params, [-0.25; 1.28; 0.78], struct());
  long = tavik_walk('fixedpoint', 'planar', legs.params, [-0.27; 1.09; 0.38] .* pace, struct());
  assert(strcmp(short.branch, 'short step') && strcmp(long.branch, 'long step'));
  assert(short.period < long.period && abs(long.period - g.planar_period) < 1e-12);
end

function modes_and_crossings()
  start = light_hips();
  start.params.w = 0;
  r = spatial_continue(start, 'w', [0, 0.3, 0.01], [], 'Progress', false);
  assert(strcmp(r.reason, 'completed'));
  % two roll multipliers at every width, the stable one among them, whatever its share
  along = r.values >= 0.05 - 1e-12;
  roll = strcmp(r.modes(:, along), 'roll');
  assert(all(sum(roll, 1) == 2));
  e = r.eigs(:, along);
  assert(all(any(roll & abs(e) < 1, 1)));
  w = r.roll_weight(:, along);
  assert(min(w(roll & abs(e) < 1)) < 1 / 3);
  assert(all(r.roll_radius(along) == r.spectral_radius(along)));
  % on the slope the default walker's pitch doubling, its roll mode unstable throughout
  s = spatial_continue(on_ramp(), 'slope', [3, 6, 0.05] * pi / 180, 'Progress', false);
  b = s.bifurcations(strcmp({s.bifurcations.name}, 'period doubling of the pitch mode'));
  assert(numel(b) == 1 && abs(b.value * 180 / pi - 4.3576) < 1e-3);
  expected = sprintf('a pitch multiplier passes -1 (the gait stays unstable: roll |%s| %.3g)', ...
                     char([206, 187]), max(abs(b.eigs)));
  assert(strcmp(b.direction, expected), b.direction);
end

function longer_legs()
  g = spatial_gait(on_ramp());
  long = spatial_gait(on_ramp('l', 2, 'w', 0.2));   % from no guess: the planar gait's pace scaled
  angles = [1, 2];
  rates = [3, 4, 5];
  assert(max(abs(long.x(angles) - g.x(angles))) < 1e-10);
  assert(max(abs(long.x(rates) * sqrt(2) - g.x(rates))) < 1e-10);
  assert(abs(long.period - sqrt(2) * g.period) < 1e-10 && max(abs(long.eigs - g.eigs)) < 1e-7);
end

function width_continuation()
  walker = on_ramp();
  r = spatial_continue(walker, 'w', [0, 0.1, 0.025], [], 'Progress', false);
  % the steps taken, each at most 0.025, the last landing on w = 0.1
  assert(strcmp(r.reason, 'completed') && all(r.converged) && numel(r.values) >= 5);
  assert(r.values(end) == 0.1 && all(diff(r.values) > 0 & diff(r.values) <= 0.025 * (1 + 1e-12)));
  % with OnRange, the gaits at the range's five values, the same as the branch's at w = 0.1
  on = spatial_continue(walker, 'w', [0, 0.1, 0.025], [], 'Progress', false, 'OnRange', true);
  assert(isequal(size(on.values), [1, 5]) && max(abs(on.values - (0:0.025:0.1))) < 1e-15);
  assert(max(abs(on.x(:, end) - r.x(:, end))) < 1e-10);
  g = spatial_gait(walker);
  assert(max(abs(r.x(:, end) - g.x)) < 1e-9, 'branch end off the gait by %g', max(abs(r.x(:, end) - g.x)));
  % at w = 0 the roll does not move the pitch: the planar gait, with its roll at rest
  assert(abs(r.x(1, 1)) < 1e-12 && abs(r.x(3, 1)) < 1e-12);
  assert(all(r.roll_radius > 1) && all(r.pitch_radius < 1));
end

function [walker, c, push] = controlled_fixture()
  walker = on_ramp();
  c = spatial_controller(walker);
  push = [0; 0; 0.05; 0; 0];
end

function controlled_push()
  [walker, c, push] = controlled_fixture();
  assert(c.converged && c.controllable && c.stable_closed && c.closed_radius < 1);
  closed = eig(c.A + c.B * c.K);
  assert(max(abs(sort_like(closed, c.eigs_closed) - c.eigs_closed)) < 1e-9 && all(isfinite(c.K)));
  passive = controlled_walk(walker, c.x + push, 10, setfield(c, 'K', zeros(1, 5)));
  assert(strcmp(passive.reason, 'rolled over') && passive.steps < 10);
  held = controlled_walk(walker, c.x + push, 20, c);
  assert(strcmp(held.reason, 'completed') && held.steps == 20);
  % a gain so high that a milliradian of roll asks for a width across the stance leg: the walk
  % ends there, and says so
  reckless = controlled_walk(walker, c.x + [1e-3; 0; 0; 0; 0], 10, setfield(c, 'K', [-1000, 0, 0, 0, 0]));
  assert(strcmp(reckless.reason, 'the legs would cross') && reckless.steps == 0, '%s after %d steps', ...
         reckless.reason, reckless.steps);
  % the push dies out step by step, no slower than the closed loop's slowest multiplier allows
  % (with room for the part of the push that is not linear)
  d = held.deviation;
  assert(d(end) < 1e-5 * d(1) && d(end) < 10 * c.closed_radius ^ 20 * d(1), 'deviation %g', d(end));
  assert(all(abs(abs(held.widths) - held.width_magnitude) < 1e-15));
  assert(all(sign(held.widths) == (-1) .^ (0:19)), 'the widths do not alternate in sign');
end

function replayed_walk()
  [walker, c, push] = controlled_fixture();
  r = controlled_walk(walker, c.x + push, 4, c, 'KeepTrajectory', true);
  assert(numel(r.records) == 4 && all([r.records.ok]));
  for k = 1:4
    q = r.records(k).qplus;
    x = q([1, 2, 4, 5, 6]);
    assert(max(abs(x - r.x(:, k + 1))) < 1e-9, 'step %d lands %g off the engine''s state', k, ...
           max(abs(x - r.x(:, k + 1))));
  end
  assert(isequal([r.records(1:3).w_next], r.widths(2:4)));
end

function roll_basins()
  [walker, c] = controlled_fixture();
  rolls = c.x(1) + [-0.3, 0, 0.02];
  rates = c.x(3) + [0, 0.05];
  opts = struct('Progress', false, 'MaxSteps', 40);
  held = roll_basin(walker, rolls, rates, c, opts);
  open = roll_basin(walker, rolls, rates, opts);
  assert(isequal(size(held.outcome), [2, 3]) && held.controlled && ~open.controlled);
  assert(held.outcome(1, 2) == 1 && open.outcome(1, 2) == 1, 'the gait''s own cell');
  assert(held.outcome(1, 1) == 0, 'a roll of 0.3 rad held');
  % off the gait the passive walker rolls over where the controlled one recovers
  assert(all(held.outcome(2, 2:3) == 1) && all(open.outcome(2, 2:3) == 0) && all(open.rolled(2, 2:3)));
  assert(max(abs(held.X(:, 1) - [rolls(1); c.x(2); rates(1); c.x(4:5)])) == 0);
end

function gait_picture()
  g = spatial_gait(on_ramp());
  file = [tempname(), '.png'];
  cleanup = onCleanup(@() delete_if_there(file));
  plot_roll(g, file, 0.5);
  info = imfinfo(file);
  assert(abs(info.Width - 1000) <= 2 && abs(info.Height - 420) <= 2);   % gnuplot's pixel or two
  steps = walk_steps(on_ramp(), g.q, 1);   % no trajectory kept
  expect_error(@() plot_roll(steps, file, 0.5), ...
               'plot_roll: the steps carry no trajectory: walk with walk_options(''KeepTrajectory'', true)');
end

function controlled_pictures()
  [walker, c, push] = controlled_fixture();
  r = controlled_walk(walker, c.x + push, 6, c, 'KeepTrajectory', true);
  file = [tempname(), '.png'];
  gif = [tempname(), '.gif'];
  cleanup = onCleanup(@() cellfun(@delete_if_there, {file, gif}));
  plot_roll(r, file);
  info = imfinfo(file);
  assert(abs(info.Height - 630) <= 2, 'no room for the widths'' panel: %d px high', info.Height);
  anim = animate_walk(walker, r.records, gif, 'Frames', 12, 'View', 'front');
  assert(exist(gif, 'file') == 2 && anim.frames == 12 && isequal(anim.size, [320, 240]));
  % the front view alone: the hip's pixel is its lateral place, across the whole picture
  both = animate_walk(walker, r.records, '', 'Frames', 12);
  assert(isequal(both.size, [480, 240]) && max(abs(anim.hip(:) - both.hip(:))) == 0);
  assert(all(anim.hip_px(:, 1) > 0 & anim.hip_px(:, 1) < 320));
  expect_error(@() animate_walk(walker, r.records, '', 'View', 'top'), ...
               'animate_walk: View must be ''both'' or ''front''');
end

function delete_if_there(file)
  if exist(file, 'file')
    delete(file);
  end
end

function bad_inputs()
  walker = on_ramp();
  law = struct('x', zeros(5, 1), 'w', 0.1, 'K', zeros(1, 5));
  cases = {
    @() spatial_gait(planar_walker()), 'spatial_gait: spatial only: the planar walker has no roll (use spatial_walker)'
    @() spatial_gait(spatial_walker()), 'spatial_gait: the spatial walker has no gait on level ground: give it a slope (rad)'
    @() spatial_gait(walker, [0; -0.27; 1.09]), 'spatial_gait: x0 must have 5 elements [roll; stance angle; roll rate; stance rate; inter-leg rate], the spatial walker''s reduced post-impact state, not 3 elements'
    @() spatial_gait(walker, [0; -0.27; NaN; 1.09; -0.7]), 'spatial_gait: x0 must be finite, not [0 -0.27 NaN 1.09 -0.7]'
    @() spatial_gait(walker, [], 'NewtonTolerance', 1e-9), 'spatial_gait: unknown option ''NewtonTolerance'''
    @() spatial_gait(setfield(walker, 'params', setfield(walker.params, 'slope', 3))), 'spatial_gait: slope = 3 rad (171.9 deg) is beyond what the walker can walk on (at most 30 deg, 0.5236 rad); angles are in radians: 3 deg is 0.0523599 rad'
    @() spatial_continue(walker, 'L', [1, 1.2, 0.1]), 'spatial_continue: the parameter to vary must be ''w'', ''slope'' or ''Mp/M'', not ''L'''
    @() spatial_continue(walker, 'w', [0, 0.1, 0]), 'spatial_continue: the range must be [from, to, step], finite, the step not zero'
    @() spatial_continue(walker, 'slope', [0, 0.1, 0.01]), 'spatial_continue: the spatial walker has no gait on level ground: give it a slope (rad)'
    @() spatial_controller(planar_walker()), 'spatial_controller: spatial only: the planar walker has no roll (use spatial_walker)'
    @() controlled_walk(walker, zeros(5, 1), 0, law), 'controlled_walk: nsteps must be a whole number from 1'
    @() controlled_walk(walker, zeros(5, 1), 2.5, law), 'controlled_walk: nsteps must be a whole number from 1'
    @() controlled_walk(walker, zeros(5, 1), 10, rmfield(law, 'K')), 'controlled_walk: the controller must be a result of spatial_controller, or a struct with fields x, w and K'
    @() controlled_walk(walker, zeros(6, 1), 10, law), 'controlled_walk: x0 must have 5 elements [roll; stance angle; roll rate; stance rate; inter-leg rate], the spatial walker''s reduced post-impact state, not 6 elements'
    @() controlled_walk(walker, zeros(5, 1), 10, setfield(law, 'w', 0.3)), 'controlled_walk: bad input to the controlled walk: the walker''s hip width must be the controller''s width w or -w'
    @() roll_basin(walker, [], [0, 1], law), 'roll_basin: the axes must be non-empty vectors of finite values'
    @() roll_basin(walker, [0, NaN], [0, 1], law), 'roll_basin: the axes must be non-empty vectors of finite values'
  };
  for k = 1:size(cases, 1)
    expect_error(cases{k, 1}, cases{k, 2});
  end
end
