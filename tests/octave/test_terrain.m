function cases = test_terrain()
% The walker on rough terrain through the real host: the ramp recovered, walkers that never fall on
% it, Monte Carlo the same for any thread count and for ranges of walkers, replays, the Markov chain
% against the Monte Carlo, the largest single step, the sensitivity norm, and the messages.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'sigma = 0: no walker falls; zero footfalls walk the ramp''s gait to the bit', @ramp_recovered
    'Monte Carlo: 1 thread and every core, and ranges of walkers by the task, give the same bits', @monte_carlo_deterministic
    'replay of one walker takes the steps the Monte Carlo counted, onto its footfalls', @replay_one_walker
    'Markov chain against the Monte Carlo at sigma = 3 and 5 mm, from the gait and metastable (10% or two s.e.)', @chain_against_monte_carlo
    'largest single step: just inside survives, just beyond falls; return to the gait', @largest_step
    'sensitivity norm: finite, converged, and its first step answers a simulated small footfall', @sensitivity
    'bad terrain inputs give the gateway''s messages', @bad_inputs
  };
end

% ---------------------------------------------------------------- fixtures

function walker = planar3()
  walker = planar_walker('slope', 3 * pi / 180);
end

function t = terrain(varargin)
  t = struct('gait', [-0.27; 1.09; 0.38], varargin{:});
end

function opts = quiet(varargin)
  opts = struct('Progress', false, varargin{:});
end

% ---------------------------------------------------------------- cases

function ramp_recovered()
  p = planar3().params;
  mc = tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', 0, 'walkers', 8), ...
                  quiet('MaxSteps', 200));
  assert(mc.falls == 0 && mc.censored == 8 && all(mc.steps == 200), 'a walker fell on the ramp');
  flat = tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', zeros(1, 10)), quiet());
  ramp = tavik_walk('walk', 'planar', p, flat.gait, 10, quiet());
  assert(isequal(flat.qplus, ramp.qplus) && isequal(flat.period, ramp.period), ...
         'zero footfalls differ from the ramp');
end

function monte_carlo_deterministic()
  walker = planar3();
  t = terrain('sigma', 0.003, 'walkers', 60, 'seed', 11);
  one = tavik_walk('terrain', 'planar', walker.params, 'walkers', t, quiet('Threads', 1));
  all = tavik_walk('terrain', 'planar', walker.params, 'walkers', t, quiet('Threads', 0));
  assert(isequal(one.steps, all.steps) && isequal(one.mean, all.mean), 'threads changed the falls');
  % the task over two ranges of walkers, as two machines would run it
  parts = [terrain_walkers_task(walker.params, t.gait, 0.003, 11, 1, 25, quiet()), ...
           terrain_walkers_task(walker.params, t.gait, 0.003, 11, 26, 60, quiet())];
  assert(isequal(parts, one.steps), 'ranges of walkers differ from one run');
  assert(abs(one.survival(1) - 1) < eps && one.survival(end) == 0, 'survival curve ends wrong');
end

function replay_one_walker()
  p = planar3().params;
  mc = tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', 0.004, 'walkers', 10, 'seed', 5), quiet());
  for i = [1, 4, 10]
    r = tavik_walk('terrain', 'planar', p, 'replay', terrain('sigma', 0.004, 'seed', 5, 'walker', i), quiet());
    assert(r.steps == mc.steps(i), 'walker %d: replay %d steps, Monte Carlo %d', i, r.steps, mc.steps(i));
    assert(strcmp(r.reason, 'fell'), 'walker %d: %s', i, r.reason);
    % each heel strike on its footfall: L (cos q0 - cos q1) = dh
    height = p.L * (cos(r.qminus(1, :)) - cos(r.qminus(2, :)));
    assert(max(abs(height - r.dh(1:r.steps))) < 1e-12, 'a heel strike missed its footfall');
  end
end

function chain_against_monte_carlo()
  walker = planar3();
  for sigma = [0.003, 0.005]
    mc = terrain_walkers(walker, sigma, 2000, quiet('MaxSteps', 5000));
    mk = terrain_chain(walker, sigma, quiet());
    allowed = max(0.1 * mc.mean, 2 * mc.stderr);
    assert(abs(mk.mean_from_gait - mc.mean) <= allowed, ...
           'sigma %g: chain %.2f, Monte Carlo %.2f +- %.2f', sigma, mk.mean_from_gait, mc.mean, mc.stderr);
    assert(mk.lambda2 > 0 && mk.lambda2 < 1 && abs(sum(mk.distribution) - 1) < 1e-9, ...
           'sigma %g: lambda2 %g', sigma, mk.lambda2);
    % the metastable walker has left the gait's neighbourhood: it lasts less than one from the
    % gait, as long as the Monte Carlo's walkers that have walked 10 steps
    assert(mk.mfpt < mk.mean_from_gait, 'sigma %g: mfpt %g', sigma, mk.mfpt);
    allowed = max(0.1 * mc.metastable, 2 * mc.metastable_stderr);
    assert(abs(mk.mfpt - mc.metastable) <= allowed, 'sigma %g: 1/(1 - lambda2) %.2f, Monte Carlo %.2f +- %.2f', ...
           sigma, mk.mfpt, mc.metastable, mc.metastable_stderr);
  end
end

function largest_step()
  p = planar3().params;
  opts = quiet('MaxSteps', 200);
  big = tavik_walk('terrain', 'planar', p, 'largest', terrain('tol', 1e-6), opts);
  assert(big.down < 0 && big.up > 0 && big.down_return_steps > 0, 'largest: %s', big.reason);
  for c = {{big.down, 'completed'}, {big.down - 2e-6, 'fell'}, {big.up, 'completed'}, {big.up + 2e-6, 'fell'}}
    dh = [c{1}{1}, zeros(1, 199)];
    r = tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', dh), opts);
    assert(strcmp(r.reason, c{1}{2}), 'dh %.7f: %s', dh(1), r.reason);
  end
end

function sensitivity()
  p = planar3().params;
  s = tavik_walk('terrain', 'planar', p, 'sensitivity', terrain(), quiet());
  longer = tavik_walk('terrain', 'planar', p, 'sensitivity', terrain('steps', 400), quiet());
  assert(isfinite(s.norm) && abs(s.norm - longer.norm) < 1e-9 * s.norm, 'norm %g, %g', s.norm, longer.norm);
  assert(abs(hypot(s.period_norm, s.length_norm) - s.norm) < 1e-12 * s.norm);
  dh = 1e-5 * p.L;
  up = tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', [dh, 0, 0]), quiet());
  down = tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', [-dh, 0, 0]), quiet());
  simulated = (up.period - down.period) / (2 * dh);
  linear = s.period_response(1:3);
  assert(max(abs(simulated - linear) ./ abs(linear)) < 1e-3, 'step times %s against %s', ...
         mat2str(simulated, 6), mat2str(linear, 6));
end

function bad_inputs()
  p = planar3().params;
  cases = {
    @() tavik_walk('terrain', 'planar', p, 'walk', terrain()), 'tavik_walk: unknown terrain analysis ''walk'': use ''walkers'', ''replay'', ''heights'', ''largest'', ''sensitivity'' or ''markov'''
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('Sigma', 0.002, 'walkers', 4)), 'tavik_walk: unknown terrain field ''Sigma'' for ''walkers'': use gait sigma walkers seed first'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('walkers', 4)), 'tavik_walk: terrain.sigma is missing (standard deviation of the footfall heights, units of L)'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', -1, 'walkers', 4)), 'tavik_walk: terrain.sigma must lie between 0 and 1 (standard deviation of the footfall heights, units of L)'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', 0.001, 'walkers', 2.5)), 'tavik_walk: terrain.walkers must be a whole number'
    @() tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', [0, NaN])), 'tavik_walk: terrain.dh must be finite (it holds a NaN or an infinity)'
    @() tavik_walk('terrain', 'planar', p, 'heights', struct('dh', 0)), 'tavik_walk: terrain.gait is missing (a guess [stance angle; stance rate; swing rate] of the gait)'
    @() tavik_walk('terrain', 'planar', p, 'largest', 7), 'tavik_walk: the terrain must be a 1-by-1 struct; for ''largest'' its fields are: gait tol'
    @() tavik_walk('terrain', 'spatial', spatial_walker().params, 'largest', terrain()), 'tavik_walk: the command ''terrain'' is for the planar walker only (the spatial walker has no gait on level ground)'
  };
  for k = 1:size(cases, 1)
    expect_error(cases{k, 1}, cases{k, 2});
  end
end
