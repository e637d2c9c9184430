function r = controlled_walk(walker, x0, nsteps, controller, varargin)
% CONTROLLED_WALK  The spatial walker walked with its foot placement chosen step by step.
%
%   r = controlled_walk(walker, x0, nsteps, controller)
%   r = controlled_walk(..., opts)   or (..., name, value, ...)
%
%   Walks up to nsteps steps on the native engine (tavik_walk 'control'):
%   before each step the hip width is chosen from the post-impact state by
%   the controller's feedback, w_k = sigma_k (w* + K (z_k - x*)) (see
%   spatial_controller), then the walker swings and strikes the ground with
%   that width. K = zeros(1, 5) walks the passive gait's widths +-w*.
%
%   walker      the spatial walker record (spatial_walker) on a ramp; its w
%               must be +w* (the walk starts on the gait's step) or -w*
%               (on the mirrored step)
%   x0          the reduced post-impact start [roll; stance angle; roll
%               rate; stance rate; inter-leg rate] (5 elements), e.g. the
%               gait's x with a push in roll rate
%   nsteps      the steps to walk, a whole number from 1
%   controller  the result of spatial_controller, or a struct with its
%               fields x (x*), w (w*) and K (1-by-5)
%   opts        a walk_options record, a partial struct of its fields, or
%               name/value pairs: tolerances, RollLimit, KeepTrajectory
%               (also replay each step with its swing trajectory, for
%               plot_roll and animate_walk)
%
%   Fields of r (tavik_walk's): reason ('completed', 'rolled over',
%   'fell', 'the legs would cross': the controller asked for a hip width on
%   the far side of the stance leg, ...), steps (heel strikes), detail, x and z (5-by-(steps+1):
%   the post-impact states, and the same mirrored onto the gait's side),
%   widths (the signed hip width of each step), width_magnitude, width_mean,
%   width_std, width_min, width_max, period, roll, deviation (max |z_k -
%   x*| at each heel strike), q, qend, tend, stats; and here roll_limit
%   (the RollLimit walked with), w (w*), and with KeepTrajectory records:
%   walk_step's records of the steps (each with t, y and w_next, the next
%   step's width), so that plot_roll(r, file) and animate_walk(walker,
%   r.records, file) draw the controlled walk. Needs the native engine.
%
%   Example: walker = spatial_walker('slope', 3 * pi / 180);
%            c = spatial_controller(walker);
%            r = controlled_walk(walker, c.x + [0; 0; 0.05; 0; 0], 30, c);
%            r.reason, max(abs(r.roll))

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('controlled_walk', struct(), varargin);
  tavik_internal.spatial_check('controlled_walk', walker);
  x0 = tavik_internal.walker_state('controlled_walk', walker, x0, 'reduced', 'x0');
  if ~isnumeric(nsteps) || ~isscalar(nsteps) || ~isreal(nsteps) || ~(nsteps >= 1) || ...
     nsteps ~= round(nsteps) || ~isfinite(nsteps)
    error('controlled_walk: nsteps must be a whole number from 1');
  end
  if ~isstruct(controller) || numel(controller) ~= 1 || ~all(isfield(controller, {'x', 'w', 'K'}))
    error(['controlled_walk: the controller must be a result of spatial_controller, or a ' ...
           'struct with fields x, w and K']);
  end
  law = struct('x', controller.x, 'w', controller.w, 'K', controller.K);
  r = tavik_internal.call_engine('controlled_walk', 'control', 'spatial', walker.params, x0, nsteps, law, ...
                 engine_options(opts, 'Progress', false));
  r.roll_limit = opts.RollLimit;
  r.w = controller.w;
  if opts.KeepTrajectory
    r.records = replay(walker, r, opts);
  end
end

function steps = replay(walker, r, opts)
  % each step again on the engine, from the state the controlled walk started it in and with
  % its width, keeping the swing: the pictures' trajectories
  if isfield(r, 'qstart')
    starts = r.qstart;
  else
    starts = zeros(6, numel(r.widths));
    for k = 1:numel(r.widths)
      starts(:, k) = expand(r.x(:, k), r.widths(k), walker.params.l);
    end
  end
  widths = r.widths;
  steps = [];
  for k = 1:size(starts, 2)
    at = walker;
    at.params.w = widths(k);
    st = walk_step(at, starts(:, k), opts, 'Loop', 'engine');
    if k < numel(widths)
      st.w_next = widths(k + 1);   % the width the controller chose for the next step
    end
    if isempty(steps)
      steps = st;
    else
      steps(end + 1) = st; %#ok<AGROW>
    end
    if ~st.ok
      break;
    end
  end
end

function q = expand(x, w, l)
  % the full post-impact state: the inter-leg angle puts the new swing foot on the ground,
  % cos(q1 + q2) = cos q1 - (w / l) tan q0, the swing leg behind the stance leg
  q2 = acos(cos(x(2)) - (w / l) * tan(x(1))) - x(2);
  q = [x(1); x(2); q2; x(3); x(4); x(5)];
end
