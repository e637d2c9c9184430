function [cases, slow] = test_terrain()
% The walker on rough terrain through the real host: the ramp recovered, walkers that never fall on
% it, Monte Carlo the same for any thread count and for ranges of walkers, replays, the Markov chain
% against the Monte Carlo, the largest single step, the sensitivity norm, and the messages.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    'sigma = 0: no walker falls; zero footfalls walk the ramp''s gait to the bit', @ramp_recovered
    'Monte Carlo: 1 thread and every core, and ranges of walkers by the task, give the same bits', @monte_carlo_deterministic
    'replay of one walker takes the steps the Monte Carlo counted, onto its footfalls', @replay_one_walker
    'grazing: a walker is flagged where its replay grazed; zero footfalls graze as the ramp''s gait does', @grazing_on_terrain
    'Markov chain against the Monte Carlo at sigma = 3 and 5 mm, from the gait and metastable (10% or two s.e.)', @chain_against_monte_carlo
    'censored walks: never a mean of MaxSteps; the constant-fall-rate estimate, its interval, a note and a warning', @censored_estimate
    'at 1 mm the censored estimate (MaxSteps 65536) is within 30% of a long run''s mean, whose interval holds it', @censored_against_long_run
    'terrain_walkers without MaxSteps raises it until few walks are censored; without Gait finds the walker''s own gait', @raised_max_steps
    'the chain at sigma 1e-9 and 0.3 mm: NaN and a reason, never completed; at 1 mm it flags its mesh', @chain_limits
    'walker B at 2.5 mm: the chain adequate only within 5% of the Monte Carlo, and with ChainRefine adequate', @chain_adequate_by_refinement
    'survival set: the interval around zero, its edges to 1e-6 L, and the 3 degree walker''s interval around 0.017 L down', @survival_set
    'no Gait: walkers of other masses and legs find their own gait; their Monte Carlo, and L scaling the falls, the survival set and its scan', @own_gait_walkers
    'largest single step: just inside survives, just beyond falls; return to the gait', @largest_step
    'sensitivity norm: finite, converged, and its first step answers a simulated small footfall', @sensitivity
    'bad terrain inputs give the gateway''s messages', @bad_inputs
  };
  % the slow cases, left out of make check
  slow = {@chain_against_monte_carlo, @censored_against_long_run, @chain_limits};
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
  parts = [tavik_internal.terrain_walkers_task(walker.params, t.gait, 0.003, 11, 1, 25, quiet()), ...
           tavik_internal.terrain_walkers_task(walker.params, t.gait, 0.003, 11, 26, 60, quiet())];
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

function grazing_on_terrain()
  % the lighter-legged walker: its gait does not graze, its swings onto uneven footfalls do
  w = planar_walker('M', 4, 'Mp', 12, 'L', 0.9, 'slope', 2.5 * pi / 180);
  mc = tavik_walk('terrain', 'planar', w.params, 'walkers', terrain('sigma', 0.005, 'walkers', 10, 'seed', 3), quiet());
  assert(mc.grazed == sum(mc.grazing) && mc.grazed > 0, 'grazed %d of %s', mc.grazed, mat2str(mc.grazing));
  for i = 1:10
    r = tavik_walk('terrain', 'planar', w.params, 'replay', terrain('sigma', 0.005, 'seed', 3, 'walker', i), quiet());
    % the count holds the swing that ended the walk too, which has no heel strike to flag
    assert(numel(r.grazing) == r.steps && any(r.grazed - sum(r.grazing) == [0, 1]), ...
           'walker %d: grazed %d, flags %s', i, r.grazed, mat2str(r.grazing));
    assert(mc.grazing(i) == (r.grazed > 0), 'walker %d: flagged %d, replay grazed %d', i, ...
           mc.grazing(i), r.grazed);
  end
  flat = tavik_walk('terrain', 'planar', w.params, 'heights', terrain('dh', zeros(1, 12)), quiet());
  ramp = tavik_walk('walk', 'planar', w.params, flat.gait, 12, quiet());
  assert(isequal(flat.grazing, ramp.grazing) && flat.grazed == 0 && ramp.grazed == 0, ...
         'zero footfalls graze unlike the ramp');
end

function chain_against_monte_carlo()
  walker = planar3();
  quiet_warning = warning('off', 'tavik:chain');   % the mesh at 5 mm is flagged (conservatively)
  restore = onCleanup(@() warning(quiet_warning));
  for sigma = [0.003, 0.005]
    mc = terrain_walkers(walker, sigma, 2000, quiet('MaxSteps', 5000));
    mk = terrain_chain(walker, sigma, quiet());
    allowed = max(0.1 * mc.mean, 2 * mc.stderr);
    assert(abs(mk.mean_from_gait - mc.mean) <= allowed, ...
           'sigma %g: chain %.2f, Monte Carlo %.2f +- %.2f', sigma, mk.mean_from_gait, mc.mean, mc.stderr);
    assert(mk.lambda2 > 0 && mk.lambda2 < 1 && abs(sum(mk.distribution) - 1) < 1e-9, ...
           'sigma %g: lambda2 %g', sigma, mk.lambda2);
    assert(isfinite(mk.off_mesh) && mk.off_mesh >= 0, 'sigma %g: off_mesh %g', sigma, mk.off_mesh);
    % the metastable walker has left the gait's neighbourhood: it lasts less than one from the
    % gait, as long as the Monte Carlo's walkers that have walked 10 steps
    assert(mk.mfpt < mk.mean_from_gait, 'sigma %g: mfpt %g', sigma, mk.mfpt);
    allowed = max(0.1 * mc.metastable, 2 * mc.metastable_stderr);
    assert(abs(mk.mfpt - mc.metastable) <= allowed, 'sigma %g: 1/(1 - lambda2) %.2f, Monte Carlo %.2f +- %.2f', ...
           sigma, mk.mfpt, mc.metastable, mc.metastable_stderr);
  end
end

function censored_estimate()
  p = planar3().params;
  % sigma, MaxSteps: every walk censored; some; none
  for c = {{0.001, 512}, {0.002, 200}, {0.004, 5000}}
    [sigma, most] = c{1}{:};
    mc = tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', sigma, 'walkers', 100), ...
                    quiet('MaxSteps', most));
    expect_equal(mc.steps_walked, sum(mc.steps));
    if mc.censored == 0
      expect_equal({mc.estimate, mc.mean, mc.note}, {'sample mean', mean(mc.steps), ''});
    else
      assert(strcmp(mc.estimate, 'constant fall rate (steps walked / falls)'), mc.estimate);
      assert(isequaln(mc.mean, mc.steps_walked / mc.falls) || (mc.falls == 0 && isnan(mc.mean)));
      % above the mean that counts a censored walk's MaxSteps as its steps before the fall
      assert(~(mc.mean <= mean(mc.steps)), 'sigma %g: %g below the censored sample mean', sigma, mc.mean);
    end
    assert(mc.ci(1) < mc.mean && mc.mean < mc.ci(2) || mc.falls == 0, 'sigma %g: %g not in %s', ...
           sigma, mc.mean, mat2str(mc.ci));
    assert(isempty(mc.note) == (mc.censored <= 0.05 * numel(mc.steps)), 'sigma %g: note ''%s''', sigma, mc.note);
  end
  expect_equal({mc.falls, mc.censored}, {100, 0});
  % terrain_walkers warns (here made an error to catch it)
  loud = warning('error', 'tavik:censored');
  restore = onCleanup(@() warning(loud));
  try
    terrain_walkers(planar3(), 0.001, 20, quiet('MaxSteps', 512));
    error('terrain_walkers did not warn of its censored walks');
  catch err
    expect_equal(err.identifier, 'tavik:censored');
    assert(~isempty(strfind(err.message, 'no walker fell within MaxSteps = 512 steps')), err.message);
  end
end

function censored_against_long_run()
  quiet_warning = warning('off', 'tavik:censored');
  restore = onCleanup(@() warning(quiet_warning));
  % 100 walkers of seed 1 walked to the end (MaxSteps 2e6, none censored): 257943 +- 24878 steps
  long_run = 257943.1;
  mc = terrain_walkers(planar3(), 0.001, 100, quiet('MaxSteps', 65536));
  assert(mc.censored > 0.5 * 100 && mc.falls >= 10);
  assert(abs(mc.mean / long_run - 1) < 0.3 && mc.ci(1) < long_run && long_run < mc.ci(2), ...
         'censored estimate %g %s against %g', mc.mean, mat2str(mc.ci, 6), long_run);
end

function raised_max_steps()
  mc = terrain_walkers(planar3(), 0.0015, 100, 'Progress', false);
  assert(mc.MaxSteps > 512 && mc.censored <= 5 && isempty(mc.note), 'MaxSteps %d, %d censored', ...
         mc.MaxSteps, mc.censored);
  % a longer-legged walker's own gait (no guess given): the default walker's, its rates scaled
  quiet_warning = warning('off', 'tavik:censored');
  restore = onCleanup(@() warning(quiet_warning));
  long = planar_walker('slope', 3 * pi / 180, 'L', 2);
  mc = terrain_walkers(long, 0.002, 10, 'MaxSteps', 50, 'Progress', false);
  fp = tavik_walk('fixedpoint', 'planar', long.params, [-0.27; 1.09 / sqrt(2); 0.38 / sqrt(2)], quiet());
  assert(max(abs(mc.gait - fp.q)) < 1e-9, 'gait %s against %s', mat2str(mc.gait', 6), mat2str(fp.q', 6));
end

function chain_limits()
  walker = planar3();
  for sigma = [1e-9, 3e-4]
    mk = terrain_chain(walker, sigma, quiet('Nodes', 400, 'Explorers', 16));
    assert(~strcmp(mk.reason, 'completed') && ~isempty(strfind(mk.reason, 'use the Monte Carlo')), ...
           'sigma %g: %s', sigma, mk.reason);
    assert(all(isnan([mk.lambda2, mk.mfpt, mk.mean_from_gait, mk.off_mesh])) && ~mk.adequate);
  end
  quiet_warning = warning('off', 'tavik:chain');
  restore = onCleanup(@() warning(quiet_warning));
  mk = terrain_chain(walker, 0.001, quiet());
  % the chain says 1.4e6 steps where 100 walkers walked to the end average 2.6e5 +- 0.25e5
  assert(strcmp(mk.reason, 'completed') && ~mk.adequate && mk.off_mesh > 0.25 * (1 - mk.lambda2));
  assert(~isempty(strfind(mk.note, 'the mesh is not adequate at this sigma')), mk.note);
end

function chain_adequate_by_refinement()
  % walker B (M 6, Mp 4, L 1.2 at 3 degrees) at sigma = 2.5 mm: 10,000 walkers of the Monte Carlo
  % last 93.43 +- 0.94 steps from the gait
  walker = planar_walker('M', 6, 'Mp', 4, 'L', 1.2, 'slope', 3 * pi / 180);
  fp = find_fixed_point(walker, [-0.27; 1.09; 0.38]);
  monte_carlo = 93.43;
  quiet_warning = warning('off', 'tavik:chain');
  restore = onCleanup(@() warning(quiet_warning));
  % Explorers, Nodes ([]: the engine's), ChainRefine; adequate, to_raise
  meshes = {
    64,  [], 0, false, 'explorers'   % few explorers: 121 steps, its refinement leaves the states
    512, [], 0, false, 'nodes'       % the default mesh: 82 steps, 90 with twice the nodes
    512, [], 4, true,  ''            % refined until twice the nodes move the mean by < 5%
  };
  for k = 1:rows(meshes)
    [explorers, nodes, refine, adequate, to_raise] = meshes{k, :};
    opts = quiet('Gait', fp.x, 'Explorers', explorers, 'ChainRefine', refine);
    if ~isempty(nodes)
      opts.Nodes = nodes;
    end
    mk = terrain_chain(walker, 0.0025, opts);
    off = abs(mk.mean_from_gait / monte_carlo - 1);
    what = sprintf('%d explorers, refine %d: chain %.2f (refined %.2f), adequate %d, to_raise ''%s''', ...
                   explorers, refine, mk.mean_from_gait, mk.refined_mean_from_gait, mk.adequate, mk.to_raise);
    assert(strcmp(mk.reason, 'completed'), mk.reason);
    assert(~mk.adequate || off <= 0.05, 'adequate %.1f%% from the Monte Carlo: %s', 100 * off, what);
    assert(mk.adequate == adequate && strcmp(mk.to_raise, to_raise), what);
    assert(mk.adequate == isempty(mk.note) && mk.change >= 0 && mk.refinements <= 2 * refine + 1, what);
  end
end

function survival_set()
  p = planar3().params;
  opts = quiet('MaxSteps', 512);
  big = tavik_walk('terrain', 'planar', p, 'largest', terrain(), opts);
  set = big.survived;
  expect_equal(big.scan, [-0.1, 0.1, 1e-4]);
  assert(all(set(:, 1) <= set(:, 2)) && all(set(2:end, 1) > set(1:end - 1, 2)), 'intervals %s', mat2str(set));
  around = set(:, 1) == big.down & set(:, 2) == big.up;
  assert(sum(around) == 1 && big.down < 0 && big.up > 0, 'no interval around zero in %s', mat2str(set));
  assert(any(set(:, 1) < -0.017 & set(:, 2) > -0.017), 'no interval around 0.017 L down in %s', mat2str(set));
  expect_equal([big.farthest_down, big.farthest_up], [set(1, 1), set(end, 2)]);
  % each edge between a survived and a fatal step: 1e-6 L inside survives, 1e-6 L outside falls
  edges = [set(:, 1), -ones(rows(set), 1); set(:, 2), ones(rows(set), 1)];
  for k = 1:rows(edges)
    for c = {{edges(k, 1), 'completed'}, {edges(k, 1) + 1e-6 * edges(k, 2), 'fell'}}
      r = tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', [c{1}{1}, zeros(1, 511)]), opts);
      assert(strcmp(r.reason, c{1}{2}), 'dh %.7f: %s', c{1}{1}, r.reason);
    end
  end
  % the gait sensitivity norm counts the disturbed step: without it, norm_after
  s = tavik_walk('terrain', 'planar', p, 'sensitivity', terrain(), quiet());
  expect_equal(round(1e3 * [s.norm, s.norm_after]), [21870, 21838]);
  assert(abs(s.norm ^ 2 - s.norm_after ^ 2 - s.period_response(1) ^ 2 - s.length_response(1) ^ 2) < 1e-9 * s.norm ^ 2);
end

function own_gait_walkers()
  % walker B and the same masses on 1 m legs: no Gait given, each finds its own long step. A walker
  % scaled in L at sigma scaled with it is the same walker in units of L: its walkers fall at the
  % same steps, and its survival set, scan and tolerance scale with L.
  deg = pi / 180;
  quiet_warning = warning('off', 'tavik:censored');
  restore = onCleanup(@() warning(quiet_warning));
  B = planar_walker('M', 6, 'Mp', 4, 'L', 1.2, 'slope', 3 * deg);
  mc = terrain_walkers(B, 0.0025, 300, quiet());
  % 10,000 walkers: 93.43 +- 0.94 steps
  assert(abs(mc.mean - 93.43) < 3 * hypot(mc.stderr, 0.94), 'walker B: %.2f +- %.2f', mc.mean, mc.stderr);
  fp = tavik_walk('fixedpoint', 'planar', B.params, [], quiet());
  assert(fp.converged && strcmp(fp.branch, 'long step') && max(abs(mc.gait - fp.q)) < 1e-12);
  unit = tavik_walk('terrain', 'planar', setfield(B.params, 'L', 1), 'walkers', ...
                    struct('sigma', 0.0025 / 1.2, 'walkers', 300), quiet('MaxSteps', mc.MaxSteps));
  same = mean(unit.steps == mc.steps);
  assert(same > 0.95, 'L 1 and 1.2: %.1f%% of the walkers fall at the same step', 100 * same);
  one = [];
  for L = [1, 1.2, 2]
    p = setfield(B.params, 'L', L);
    big = tavik_walk('terrain', 'planar', p, 'largest', struct('gait', []), quiet('MaxSteps', 512));
    expect_equal(big.scan, [-0.1, 0.1, 1e-4] * L);
    assert(abs(big.tol - 1e-6 * L) < 1e-20);
    if isempty(one)
      one = big.survived;
      % the researchers' interval around zero at L = 1
      assert(max(abs(one(end, :) - [-0.0168586, 0.00570625])) < 2e-6, 'survived %s', mat2str(one, 6));
    end
    assert(isequal(size(big.survived), size(one)) && max(abs(big.survived(:) / L - one(:))) < 2e-6, ...
           'L %g: survived / L %s against %s', L, mat2str(big.survived / L, 6), mat2str(one, 6));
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
  % uphill the gait is lost where the branch from 3 degrees folds, at level ground
  uphill = planar_walker('slope', -2 * pi / 180);
  fp = tavik_walk('fixedpoint', 'planar', uphill.params, [], quiet());
  assert(~fp.converged && abs(fp.x(1)) < 0.02, 'uphill: %s at %s', fp.reason, mat2str(fp.x', 4));
  lost = regexp(fp.detail, 'at slope \(deg\) = (\S+)', 'tokens', 'once'){1};
  assert(abs(str2double(lost)) < 0.01, 'lost at %s deg', lost);
  cases = {
    @() tavik_walk('terrain', 'planar', p, 'walk', terrain()), 'tavik_walk: unknown terrain analysis ''walk'': use ''walkers'', ''replay'', ''heights'', ''largest'', ''sensitivity'' or ''markov'''
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('Sigma', 0.002, 'walkers', 4)), 'tavik_walk: unknown terrain field ''Sigma'' for ''walkers'': use gait sigma walkers seed first'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('walkers', 4)), 'tavik_walk: terrain.sigma is missing (standard deviation of the footfall heights, a length like L)'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', -1, 'walkers', 4)), 'tavik_walk: terrain.sigma must lie between 0 and 1 (standard deviation of the footfall heights, a length like L)'
    @() tavik_walk('terrain', 'planar', p, 'walkers', terrain('sigma', 0.001, 'walkers', 2.5)), 'tavik_walk: terrain.walkers must be a whole number'
    @() tavik_walk('terrain', 'planar', p, 'heights', terrain('dh', [0, NaN])), 'tavik_walk: terrain.dh must be finite (it holds a NaN or an infinity)'
    @() tavik_walk('terrain', 'planar', uphill.params, 'heights', struct('dh', 0)), ['tavik_walk: the period-one gait was not found by continuation from the default walker''s (Mp/M 2 on 3 deg, scaled to the walker''s g and L): the gait was lost following slope (deg) from 3 to -2, at slope (deg) = ' lost ' (the gait ends in a fold: an eigenvalue reaches +1)']
    @() terrain_walkers(uphill, 0.002, 10, quiet()), ['terrain_walkers: the period-one gait was not found by continuation from the default walker''s (Mp/M 2 on 3 deg, scaled to the walker''s g and L): the gait was lost following slope (deg) from 3 to -2, at slope (deg) = ' lost ' (the gait ends in a fold: an eigenvalue reaches +1)']
    @() tavik_walk('terrain', 'planar', p, 'largest', 7), 'tavik_walk: the terrain must be a 1-by-1 struct; for ''largest'' its fields are: gait tol scan'
    @() tavik_walk('terrain', 'spatial', spatial_walker().params, 'largest', terrain()), 'tavik_walk: the command ''terrain'' is for the planar walker only (the spatial walker has no gait on level ground)'
  };
  for k = 1:size(cases, 1)
    expect_error(cases{k, 1}, cases{k, 2});
  end
end
