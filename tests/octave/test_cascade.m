function cases = test_cascade()
% The road to chaos through the real host: period-k gaits, the cascade of period doublings,
% Lyapunov exponents, and the picture of the followed branches.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'period-2 gait at 4.6 deg: the cycle a walk settles on (1e-9), multipliers of the map''s Jacobians', @period_two_gait
    'cascade: first doubling is the continuation''s to ParamTol, the second in the sweep''s bracket', @cascade_doublings
    'past the first doubling: period one unstable (eigenvalue below -1), period two stable', @past_the_doubling
    'Lyapunov exponent: log(radius)/2 on the period-2 gait, positive at 5.045 deg; in the sweep', @lyapunov_signs
    'the picture: branches over the sweep''s points with a Lyapunov panel', @picture_with_branches
    'the picture''s axis: each parameter under its own name and unit, drawn in that unit', @picture_axes
    'heavy hips, six doublings: every tail to 6 deg on its own orbit, no event but the doublings', @heavy_hip_tails
    'bad inputs give the gateway''s messages', @bad_inputs
  };
end

function o = quiet()
  o = struct('Progress', false);
end

function w = on_slope(degrees)
  w = planar_walker('slope', degrees * pi / 180);
end

% a state near the slope's period-one gait, followed there from 3 degrees
function x = near_gait(degrees)
  c = tavik_walk('continue', 'planar', on_slope(3).params, 'slope', [3, degrees, 0.25] * pi / 180, ...
                 [-0.27; 1.09; 0.38], quiet());
  x = c.x(:, end) + [1e-4; 0; 0];
end

function period_two_gait()
  w = on_slope(4.6);
  x = near_gait(4.6);
  walked = tavik_walk('walk', 'planar', w.params, [x(1); -x(1); x(2:3); 0], 500, quiet());
  on = walked.qplus([1, 3, 4], end - 1:end);
  g = periodic_gait(w, on(:, 1), 2, quiet());
  assert(g.converged && g.least_period == 2 && g.stable, g.stability);
  assert(max(abs(g.x(:) - on(:))) < 1e-9, 'cycle off the walk by %g', max(abs(g.x(:) - on(:))));
  assert(max(abs(sort(g.half_angle) - sort(walked.half_angle(end - 1:end)))) < 1e-9);
  J = eye(3);
  for i = 1:2
    m = tavik_walk('map', 'planar', w.params, g.x(:, i), quiet());
    J = m.J * J;
  end
  e = eig(J);
  for i = 1:3
    assert(min(abs(e - g.eigs(i))) < 1e-8, 'multiplier %s', num2str(g.eigs(i)));
  end
end

function cascade_doublings()
  deg = pi / 180;
  w = on_slope(3);
  c = gait_cascade(w, 'slope', [3, 5, 0.1] * deg, [-0.27; 1.09; 0.38], 2, quiet());
  assert(strcmp(c.reason, 'completed'), c.detail);
  one = tavik_walk('continue', 'planar', w.params, 'slope', [3, 5, 0.25] * deg, ...
                   [-0.27; 1.09; 0.38], quiet());
  assert(abs(c.doublings(1) - one.doubling.value) <= 1e-9, '%.12f vs %.12f', c.doublings(1), ...
         one.doubling.value);
  % the sweep saw period 4 from 4.914 deg; a walk there settles slowly (multiplier -0.9997)
  assert(c.doublings(2) / deg > 4.913 && c.doublings(2) / deg < 4.9141, '%.6f', c.doublings(2) / deg);
  assert(isequal([c.branches.period], [1, 2]) && isempty(c.ratios));
  assert(all(abs(real(arrayfun(@(g) g.eigs(1), c.gaits)) + 1) < 1e-5));
end

function past_the_doubling()
  deg = pi / 180;
  c = gait_cascade(on_slope(4), 'slope', [4, 4.6, 0.1] * deg, near_gait(4), 1, quiet());
  one = c.branches(1);
  past = one.values > c.doublings(1);
  assert(any(past) && ~any(one.stable(past)) && all(one.stable(~past)));
  ev = one.eigs(:, find(past, 1));
  assert(real(ev(1)) < -1 && imag(ev(1)) == 0, num2str(ev(1)));
  two = gait_cascade(on_slope(4), 'slope', [4, 4.6, 0.1] * deg, near_gait(4), 2, quiet());
  assert(two.branches(2).starts_at == c.doublings(1) && all(two.branches(2).stable(1:4)));
end

function heavy_hip_tails()
  % past the period-32 doubling the multiplier through -1 passes 1e15; natural steps jumped onto
  % another orbit there, and the product of the Jacobians turned rounding into false events
  deg = pi / 180;
  w = planar_walker('M', 3, 'Mp', 15, 'L', 0.8, 'slope', 3 * deg);
  fp = find_fixed_point(w, [-0.27; 1.09; 0.38]);
  c = gait_cascade(w, 'slope', [3 6 0.1] * deg, fp.x, 6, quiet());
  assert(strcmp(c.reason, 'completed') && numel(c.doublings) == 6, c.detail);
  assert(max(abs(c.doublings / deg - [3.8894 4.3921 4.4932 4.5148 4.5194 4.5204])) < 1e-4);
  assert(all(arrayfun(@(b) b.values(end), c.branches) == 6 * deg));
  assert(numel(c.bifurcations) == 6 && all(strcmp({c.bifurcations.kind}, 'period doubling')));
  assert(all([c.branches.unresolved] == 0));
  % the period-32 tail at 6 deg: the dominant multiplier past 1e10, the small ones from the
  % factors far below the rounding of an explicit product (eps times the largest)
  last = abs(c.branches(6).eigs(:, end));
  assert(max(last) > 1e10 && min(last) < 1e-20 && min(last) > 0, mat2str(last', 3));
end

function lyapunov_signs()
  w = on_slope(4.6);
  l = lyapunov_exponent(w, near_gait(4.6), [600, 1024], quiet());
  g = periodic_gait(w, l.x, 2, quiet());
  assert(l.per_step < 0 && abs(l.per_step - log(g.spectral_radius) / 2) < 3 * l.per_step_error + 1e-3, ...
         '%g vs %g', l.per_step, log(g.spectral_radius) / 2);
  chaos = lyapunov_exponent(on_slope(5.045), near_gait(5.045), [600, 1024], quiet());
  assert(chaos.per_step > 3 * chaos.per_step_error, '%g +- %g', chaos.per_step, chaos.per_step_error);
  s = tavik_walk('sweep', 'planar', w.params, 'slope', [4.6, 5.045] * pi / 180, ...
                 [near_gait(4.6), near_gait(5.045)], struct('Progress', false, 'LyapunovSteps', 256));
  assert(s.lyapunov(1) < 0 && s.lyapunov(2) > 0 && all(s.lyapunov_error > 0));
  plain = tavik_walk('sweep', 'planar', w.params, 'slope', 4.6 * pi / 180, near_gait(4.6), quiet());
  assert(isnan(plain.lyapunov));
end

function picture_with_branches()
  deg = pi / 180;
  c = gait_cascade(on_slope(4.2), 'slope', [4.2, 5, 0.1] * deg, near_gait(4.2), 2, quiet());
  slopes = (4.2:0.05:5) * deg;
  s = tavik_walk('sweep', 'planar', on_slope(4.2).params, 'slope', slopes, near_gait(4.2), ...
                 struct('Progress', false, 'LyapunovSteps', 64));
  results = struct('slope', num2cell(s.values), 'angles', num2cell(s.angles, 1));
  file = [tempname(), '.png'];
  cleanup = onCleanup(@() delete(file));
  plot_bifurcation(results, file, c.doublings(1) / deg, [800, 600], 'Branches', c, ...
                   'Lyapunov', struct('slope', s.values, 'exponent', s.lyapunov));
  info = imfinfo(file);
  assert(info.Width == 800 && info.Height == 600);
  expect_error(@() plot_bifurcation(results, '', [], [], 'Branches', 1), ...
               'plot_bifurcation: ''Branches'' takes the result of gait_cascade, continue_gait or spatial_continue');
end

function picture_axes()
  deg = pi / 180;
  along_ratio = gait_cascade(on_slope(4), 'Mp/M', [2, 3, 0.1], near_gait(4), 1, quiet());
  along_width = spatial_continue(spatial_walker('slope', 3 * deg), 'w', [0.05, 0.1, 0.01], ...
                                 quiet());
  along_slope = gait_cascade(on_slope(4.2), 'slope', [4.2, 4.6, 0.1] * deg, near_gait(4.2), 1, ...
                             quiet());
  cases = {
    along_ratio, 'Mp/M', [2, 3]
    along_width, 'w (m)', [0.05, 0.1]
    along_slope, 'slope (deg)', [4.2, 4.6]
  };
  for k = 1:rows(cases)
    fig = plot_bifurcation([], '', [], 'Branches', cases{k, 1});
    cleanup = onCleanup(@() close(fig));
    ax = get(fig, 'currentaxes');
    label = get(get(ax, 'xlabel'), 'string');
    assert(strcmp(label, cases{k, 2}), 'label %s', label);
    % the drawn values span the branch in the axis' unit
    x = cell2mat(get(findobj(ax, 'type', 'line'), 'xdata')')(:);
    range = cases{k, 3};
    assert(abs(min(x) - range(1)) < 1e-9 && abs(max(x) - range(2)) < 1e-9, '%s: %g to %g', label, ...
           min(x), max(x));
    clear cleanup;
  end
  expect_error(@() plot_bifurcation(struct('slope', {0.05}, 'angles', {0.27}), '', [], ...
                                    'Branches', along_ratio), ...
               'plot_bifurcation: the sweep''s points lie along the slope, the branches along Mp/M: give [] for the points');
end

function bad_inputs()
  p = on_slope(4.6).params;
  x = [-0.3; 1.2; 0.3];
  cases = {
    {'periodic', 'planar', p, x, 0}, 'the period k must be a whole number from 1 to 256'
    {'periodic', 'planar', p, [x, x], 3}, 'the guess X0 must have one column, or k columns (one state per step)'
    {'periodic', 'spatial', spatial_walker().params, x, 2}, 'the command ''periodic'' is for the planar walker only (the spatial walker has no gait on level ground)'
    {'cascade', 'planar', p, 'slope', [0.07, 0.08, 0.001], x, 13}, 'the number of doublings must be a whole number from 1 to 12'
    {'cascade', 'planar', p, 'slope', [0.07, 0.07, 0.001], x, 2}, 'the range of the cascade must not be empty'
    {'cascade', 'planar', p, 'mass', [0.07, 0.08, 0.001], x, 2}, 'the parameter to vary must be ''slope'', ''Mp/M'', ''L'' or ''c'', not ''mass'''
    {'lyapunov', 'planar', p, x, 8}, 'the steps must be nsteps or [transient, nsteps], whole numbers with nsteps from 16 to 1e8 and transient from 0 to 1e8'
    {'lyapunov', 'planar', p, x, [1, 2, 3]}, 'the steps must be nsteps or [transient, nsteps], whole numbers with nsteps from 16 to 1e8 and transient from 0 to 1e8'
    {'sweep', 'planar', p, 'slope', 0.08, x, struct('LyapunovSteps', 8)}, 'bad input to the sweep: LyapunovSteps must be 0 (none) or from 16 to 1e8'
  };
  for k = 1:size(cases, 1)
    args = cases{k, 1};
    expect_error(@() tavik_walk(args{:}), ['tavik_walk: ', cases{k, 2}]);
  end
end
