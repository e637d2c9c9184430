function r = sweep_slope(varargin)
% SWEEP_SLOPE  Attractor of the planar walker at one slope: half inter-leg angles.
%
%   r = sweep_slope(walker, x0)               at the walker's own slope
%   r = sweep_slope(walker, slope, x0)        at another slope (rad)
%   r = sweep_slope(..., opts)                or (..., name, value, ...)
%   r = sweep_slope(slope, x0, opts)          the default walker (old form)
%
%   Walks the planar walker from the post-impact state x0 (reduced
%   coordinates [stance angle; stance rate; swing rate], see step_map) in
%   blocks of opts.Block steps (32) until two successive blocks repeat each
%   other to opts.RepeatTol (1e-7 rad; a periodic gait whose period divides
%   the block) or opts.MaxSteps (512) are taken.
%
%   walker  the planar walker record (planar_walker), whose parameters
%           are used; or its parameters alone (walker.params, plain data
%           for a task on another machine) with the model in opts.Model
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs: Block, RepeatTol, MaxSteps, RelTol and AbsTol
%           (1e-9, 1e-10 here), Loop, Model (the planar model's handle or
%           name, for the old form and a walker given by its parameters;
%           tavik2)
%   The old form sweep_slope(slope, x0, opts) walks planar_walker() with
%   its default parameters on that slope; give the walker record to walk
%   your own. The globals are set from the record for the run and given
%   back after. With the tavik2 plug-in as the model the walk runs on the
%   native engine on one thread, unless opts.Loop (or TAVIK_LOOP) is
%   'ode45' (see use_engine); the result is the same record.
%
%   Fields of r: slope, angles (the half inter-leg angles at heel strike
%   of the last block, NaN if the walker fell), steps (taken), settled
%   (the blocks repeated: the walk had reached its attractor), period
%   (distinct angles in the last block, to 1e-5 rad; Inf when there are
%   more than 16), reason ('completed', or how the walk ended: 'fell',
%   the hip reached the ramp, or 'no contact'; see walk_step).
%
%   An unstable cycle is never reported as the attractor. On the ode45
%   loop a walk that settles on period one is checked: the step map's
%   Jacobian at the state it settled on (central differences) must have
%   every eigenvalue inside the unit circle. Where it does not, the walk
%   sat on an unstable fixed point (a start exactly on the gait, whose
%   numerical error grows too slowly to show within two blocks): it is
%   walked again from that state moved 1e-6 along the unstable
%   eigenvector, and the attractor found from there is the result. On the
%   engine the engine does the same check (see help tavik_walk).

% SPDX-License-Identifier: BSD-3-Clause

  [walker, x0, args] = parse_inputs(varargin);
  defaults = struct('Block', 32, 'RepeatTol', 1e-7, 'MaxSteps', 512, ...
                    'Model', @tavik2, 'RelTol', 1e-9, 'AbsTol', 1e-10);
  opts = tavik_internal.read_options('sweep_slope', defaults, args);
  if isempty(walker)
    walker = planar_walker('Model', opts.Model);
  elseif ~isfield(walker, 'kind')
    pairs = [fieldnames(walker)'; struct2cell(walker)'];
    walker = planar_walker(pairs{:}, 'Model', opts.Model);
  end
  walker = planar_walker_at(walker, varargin);
  tavik_internal.walker_check('sweep_slope', walker, 'planar', 'model');
  x0 = tavik_internal.walker_state('sweep_slope', walker, x0, 'reduced', 'x0');
  slope = walker.params.slope;
  if use_engine(walker.model, opts)
    e = tavik_internal.call_engine('sweep_slope', 'sweep', walker.kind, walker.params, 'slope', slope, x0, ...
                   engine_options(opts, 'Threads', 1, 'Progress', false));
    r = struct('slope', slope, 'angles', e.angles, 'steps', e.steps, ...
               'settled', e.settled, 'period', e.period, 'reason', e.reason{1});
    return;
  end
  % the ode45 loop, all the way down
  wopts = opts;
  wopts.Loop = 'ode45';
  wopts.OnStep = [];
  wopts.KeepTrajectory = false;
  [r, q] = walk_blocks(walker, walker.expand(x0), opts, wopts);
  if r.settled && r.period == 1
    % the cycle it landed on: a fixed point, stable or not
    x = walker.reduce(q);
    J = step_jacobian(walker, x, wopts);
    [V, D] = eig(J);
    [radius, j] = max(abs(diag(D)));
    if radius > 1
      v = real(V(:, j));
      if norm(v) == 0
        v = imag(V(:, j));
      end
      taken = r.steps;
      r = walk_blocks(walker, walker.expand(x + 1e-6 * v / norm(v)), opts, wopts);
      r.steps = r.steps + taken;
    end
  end
end

function [r, q] = walk_blocks(walker, q, opts, wopts)
  r = struct('slope', walker.params.slope, 'angles', nan(opts.Block, 1), 'steps', 0, ...
             'settled', false, 'period', NaN, 'reason', 'completed');
  previous = [];
  while r.steps < opts.MaxSteps
    [steps, reason, q] = walk_steps(walker, q, opts.Block, wopts);
    done = [steps.ok];
    r.steps = r.steps + sum(done);
    if ~strcmp(reason, 'completed')
      r.reason = reason;
      r.angles = nan(opts.Block, 1);
      return;
    end
    block = [steps.half_angle]';
    r.angles = block;
    if ~isempty(previous) && max(abs(block - previous)) < opts.RepeatTol
      r.settled = true;
      break;
    end
    previous = block;
  end
  r.period = count_distinct(r.angles, 1e-5);
end

function [walker, x0, args] = parse_inputs(in)
  if numel(in) < 2
    error('sweep_slope: use sweep_slope(walker, [slope,] x0, opts)');
  end
  if isstruct(in{1})
    walker = in{1};
    if numel(in) >= 3 && isnumeric(in{2}) && isscalar(in{2}) && isnumeric(in{3})
      x0 = in{3};
      args = in(4:end);
    else
      x0 = in{2};
      args = in(3:end);
    end
  else
    walker = [];   % the old form: the default walker
    x0 = in{2};
    args = in(3:end);
  end
end

function walker = planar_walker_at(walker, in)
  % the slope given beside the walker, or the old form's slope
  slope = [];
  if ~isstruct(in{1})
    slope = in{1};
  elseif numel(in) >= 3 && isnumeric(in{2}) && isscalar(in{2}) && isnumeric(in{3})
    slope = in{2};
  end
  if ~isempty(slope)
    if ~isnumeric(slope) || ~isscalar(slope)
      error('sweep_slope: the slope must be one angle (rad)');
    end
    walker = walker_with(walker, 'slope', slope, 'sweep_slope');
  end
end

function n = count_distinct(a, tol)
  a = sort(a);
  n = 1 + sum(diff(a) > tol);
  if n > 16
    n = Inf;
  end
end
