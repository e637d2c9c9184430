function [st, next] = walk_step(walker, q, varargin)
% WALK_STEP  One step of a walker: swing phase, heel strike, impact.
%
%   st = walk_step(walker, q)        from the post-impact (or any) state q
%   st = walk_step(walker, q, opts)  with settings from walk_options (a
%                                    record, a partial struct of its
%                                    fields, or name/value pairs)
%   [st, next] = walk_step(...)      also the walker of the next step
%
%   The swing phase is integrated with ode45 calling walker.model(t, q).
%   Heel strike is a downward zero of the guard (flag 'g') with the swing
%   foot ahead of the stance foot by at least opts.MinAhead leg lengths;
%   zeros while the legs cross (the foot scuffing the ground mid-swing) and
%   the zero at the start of the step do not count. The solver's event
%   location is only a straight-line estimate, so the contact time is
%   refined by root finding on a short re-integration from the last solver
%   step before the crossing, until |guard| < opts.GuardTol. The impact map
%   (flag 'i') then gives the state of the next step.
%
%   The parameters are those of the walker record: the model's globals are
%   set from it for the step and given back their values afterwards (see
%   walker_use_globals). For the spatial walker the state after the impact
%   belongs to the laterally mirrored walker, the one with hip width -w:
%   that is next (for the planar walker next is walker itself).
%
%   When the walker's model is the tavik2 or tavik3 plug-in, the step runs
%   on the native engine (tavik_walk) unless opts.Loop or TAVIK_LOOP says
%   'ode45' (see use_engine): the same rule, the contact located to
%   |guard| <= 1e-13 leg lengths, the same fields. Its trajectory (with
%   KeepTrajectory) is sampled at 201 evenly spaced times of the swing.
%
%   walker is the record of planar_walker or spatial_walker, q a state
%   of walker.nstate elements (5 planar, 6 spatial). Parameters that are
%   not finite, or a slope beyond 30 degrees (angles are in radians), are
%   errors before anything is integrated.
%
%   Fields of st:
%     ok          true when the step ended in heel strike
%     reason      how the step ended, one of:
%                 'heel strike'  the swing foot reached the ground ahead
%                                of the stance foot (by MinAhead leg
%                                lengths): the step is complete
%                 'fell'         the hip reached the ramp (the stance leg
%                                lying flat, cos(stance angle) <= 0)
%                 'rolled over'  (spatial) the roll passed RollLimit
%                 'no contact'   no heel strike within MaxTime
%     period      duration of the swing phase (s)
%     qminus      state at contact, qplus the state after the impact
%     guard       swing-foot height at the refined contact
%     ahead       swing foot ahead of the stance foot at contact (step length)
%     half_angle  half the angle between the legs at contact
%     Tminus, Vminus, Tplus, Vplus   energies before and after the impact
%     lost        kinetic energy lost in the impact, Tminus - Tplus
%     refine_iterations   guard evaluations spent refining the contact
%     t, y        the swing trajectory (with opts.KeepTrajectory)
%     w_next      hip width of the next step, -w (spatial; NaN for planar)
%     tend, qend  where the integration stopped

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('walk_step', struct(), varargin);
  tavik_internal.walker_check('walk_step', walker, 'model');
  q = tavik_internal.walker_state('walk_step', walker, q, 'full', 'q');
  next = walker;
  if use_engine(walker.model, opts)
    [st, next] = engine_step(walker, q, opts);
    return;
  end
  if strcmp(walker.kind, 'spatial') && walker.params.slope ~= 0
    % the spatial models evaluate level ground: a ramp here would be ignored without a word
    error(['walk_step: the spatial walker on a ramp (slope ~= 0) walks on the engine only ', ...
           '(tavik_walk, Loop ''engine''); tavik3 and the ode45 loop are on level ground']);
  end
  restore_globals = walker_use_globals(walker); %#ok<NASGU>
  model = walker.model;
  base = odeset('RelTol', opts.RelTol, 'AbsTol', opts.AbsTol, 'Refine', 1);
  evopts = odeset(base, 'Events', @(t, y) contact_events(walker, opts, t, y));
  % Octave warns whenever a terminal event ends the integration early
  wstate = warning('off', 'integrate_adaptive:unexpected_termination');
  restore = onCleanup(@() warning(wstate));
  [t, y, te, ye, ie] = ode45(model, [0, opts.MaxTime], q, evopts); %#ok<ASGLU>

  st = struct('ok', false, 'reason', 'no contact', 'period', NaN, ...
              'qminus', nan(size(q)), 'qplus', nan(size(q)), ...
              'guard', NaN, 'ahead', NaN, 'half_angle', NaN, ...
              'Tminus', NaN, 'Vminus', NaN, 'Tplus', NaN, 'Vplus', NaN, ...
              'lost', NaN, 'refine_iterations', 0, 'w_next', NaN, ...
              't', [], 'y', [], 'tend', t(end), 'qend', y(end, :)');

  % the solver skips a sign change on its first step, so a fall is also
  % looked for along the solution itself
  fallen = find(fall_margin(walker, opts, y) <= 0, 1);
  if ~isempty(fallen)
    st.reason = fall_reason(walker, y(fallen, :)', opts);
    st.tend = t(fallen);
    st.qend = y(fallen, :)';
    st = keep(st, opts, t(1:fallen), y(1:fallen, :));
    return;
  end
  stopped = ~isempty(ie) && t(end) < opts.MaxTime;
  if ~stopped
    st.reason = 'no contact';
    st = keep(st, opts, t, y);
    return;
  end
  if ie(end) == 2
    st.reason = fall_reason(walker, y(end, :)', opts);
    st = keep(st, opts, t, y);
    return;
  end

  % heel strike between the last two solver steps: refine the contact
  t0 = t(end - 1);
  y0 = y(end - 1, :)';
  [tau, yc, nev] = refine_contact(walker, base, y0, t(end) - t0, opts);
  tc = t0 + tau;

  st.ok = true;
  st.reason = 'heel strike';
  st.period = tc;
  st.qminus = yc;
  st.guard = model_guard(walker, yc);
  st.ahead = swing_foot_ahead(walker, yc);
  st.half_angle = half_angle(walker, yc);
  st.refine_iterations = nev;
  [st.Tminus, st.Vminus] = walker_energy(walker, yc);

  % plastic impact; the legs exchange roles
  st.qplus = model(yc, 'i');
  st.qplus = st.qplus(:);
  if strcmp(walker.kind, 'spatial')
    % the returned state is that of the laterally mirrored walker
    next.params.w = -walker.params.w;
    st.w_next = next.params.w;
  end
  [st.Tplus, st.Vplus] = walker_energy(next, st.qplus);
  st.lost = st.Tminus - st.Tplus;
  st.tend = tc;
  st.qend = yc;
  if opts.KeepTrajectory
    st.t = [t(1:end - 1); tc];
    st.y = [y(1:end - 1, :); yc'];
  end
end

function [value, isterminal, direction] = contact_events(walker, opts, t, y) %#ok<INUSL>
  % event 1: swing foot reaching the ground, terminal only with the foot
  %          well ahead (so neither the start of the step nor the legs
  %          crossing counts)
  % event 2: the walker falling over
  ahead = swing_foot_ahead(walker, y) > opts.MinAhead * walker.leg;
  value = [model_guard(walker, y); fall_margin(walker, opts, y')];
  isterminal = [double(ahead); 1];
  direction = [-1; -1];
end

function [tau, yc, nev] = refine_contact(walker, base, y0, tau_lin, opts)
  % guard as a function of the time since y0, by re-integrating from y0
  flow = @(tau) advance(walker.model, base, y0, tau);
  h = @(tau) model_guard(walker, flow(tau));
  nev = 0;
  % bracket: the guard is positive at y0; the straight-line estimate
  % lies close to the zero, on either side of it
  a = 0;
  if model_guard(walker, y0) <= 0
    error('walk_step: the swing foot is not above the ground before heel strike');
  end
  b = max(tau_lin, eps);
  hb = h(b); nev = nev + 1;
  grow = 0;
  while hb > 0 && grow < 30
    a = b;
    b = 1.5 * b + 1e-6;
    hb = h(b); nev = nev + 1;
    grow = grow + 1;
  end
  if hb > 0
    error('walk_step: cannot bracket the heel-strike time');
  end
  [tau, ~, ~, out] = fzero(h, [a, b], optimset('TolX', 1e-15));
  nev = nev + out.funcCount;
  yc = flow(tau);
  G = model_guard(walker, yc);
  % polish with secant steps if the bracketing stopped short
  k = 0;
  tau_prev = b; G_prev = hb;
  while abs(G) >= opts.GuardTol && k < 8
    tau_new = tau - G * (tau - tau_prev) / (G - G_prev);
    tau_prev = tau; G_prev = G;
    tau = tau_new;
    yc = flow(tau);
    G = model_guard(walker, yc); nev = nev + 1;
    k = k + 1;
  end
end

function y = advance(model, base, y0, tau)
  if tau <= 0
    y = y0;
    return;
  end
  [~, yy] = ode45(model, [0, tau], y0, base);
  y = yy(end, :)';
end

function a = half_angle(walker, q)
  if strcmp(walker.kind, 'planar')
    a = (q(1) - q(2)) / 2;
  else
    a = -q(3) / 2;
  end
end

function m = fall_margin(walker, opts, y)
  % positive while the walker is up, one row of y per state:
  % planar, the hip above the ramp; spatial, also the roll within its limit
  if strcmp(walker.kind, 'planar')
    m = cos(y(:, 1));
  else
    m = min(opts.RollLimit - abs(y(:, 1)), cos(y(:, 2)));
  end
end

function r = fall_reason(walker, q, opts)
  if strcmp(walker.kind, 'spatial') && abs(q(1)) >= opts.RollLimit
    r = 'rolled over';
  else
    r = 'fell';
  end
end

function st = keep(st, opts, t, y)
  if opts.KeepTrajectory
    st.t = t;
    st.y = y;
  end
end

function G = model_guard(walker, q)
  % the swing-foot height, with the globals already set for this step
  G = walker.model(q(:), 'g');
  G = G(1);
end

function [st, next] = engine_step(walker, q, opts)
  % the same step on the native engine, with the walker record's parameters
  params = walker.params;
  settings = engine_options(opts);
  r = tavik_internal.call_engine('walk_step', 'step', walker.kind, params, q, settings);
  st = struct('ok', r.ok, 'reason', r.reason, 'period', r.period, ...
              'qminus', r.qminus, 'qplus', r.qplus, ...
              'guard', r.guard, 'ahead', r.ahead, 'half_angle', r.half_angle, ...
              'Tminus', r.Tminus, 'Vminus', r.Vminus, 'Tplus', r.Tplus, 'Vplus', r.Vplus, ...
              'lost', r.lost, 'refine_iterations', r.stats.event_iterations, ...
              'w_next', NaN, 't', [], 'y', [], 'tend', r.tend, 'qend', r.qend);
  if opts.KeepTrajectory
    % the state at each sample time: a swing stopped there by MaxTime
    st.t = linspace(0, r.tend, 201)';
    st.y = zeros(numel(st.t), numel(q));
    st.y(1, :) = q';
    for k = 2:numel(st.t) - 1
      settings.MaxTime = st.t(k);
      sample = tavik_internal.call_engine('walk_step', 'step', walker.kind, params, q, settings);
      st.y(k, :) = sample.qend';
    end
    st.y(end, :) = r.qend';
  end
  next = walker;
  if r.ok && strcmp(walker.kind, 'spatial')
    % the returned state is that of the laterally mirrored walker
    next.params.w = r.w;
    st.w_next = r.w;
  end
end
