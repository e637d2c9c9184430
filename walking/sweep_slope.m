function r = sweep_slope(slope, x0, opts)
% SWEEP_SLOPE  Attractor of the planar walker at one slope: half inter-leg angles.
%
%   r = sweep_slope(slope, x0, opts) walks the planar walker on the given
%   slope (rad) from the post-impact gait state x0 (reduced coordinates,
%   see step_map) in blocks of opts.Block steps (32) until two successive
%   blocks repeat each other to opts.RepeatTol (1e-7 rad; a periodic gait
%   whose period divides the block) or opts.MaxSteps (512) are taken.
%
%   opts is a walk_options record with the extra fields Block, RepeatTol,
%   MaxSteps and Model (the planar model's handle, or its name); missing
%   ones default. The other parameters are planar_walker's defaults; the
%   globals are set from that record for the run and given back after.
%   With the tavik2 plug-in as the model the walk runs on the native engine
%   on one thread, unless opts.Loop (or TAVIK_LOOP) is 'ode45' (see
%   use_engine); the result is the same record.
%
%   Fields of r: slope, angles (the half inter-leg angles at heel strike
%   of the last block, NaN if the walker fell), steps (taken), settled
%   (the blocks repeated), period (distinct angles in the last block,
%   to 1e-5 rad; Inf when there are more than 16), reason (of a fall).

  if nargin < 3
    opts = struct();
  end
  defaults = struct('Block', 32, 'RepeatTol', 1e-7, 'MaxSteps', 512, ...
                    'Model', @tavik2, 'RelTol', 1e-9, 'AbsTol', 1e-10);
  opts = with_defaults(opts, defaults);
  if ischar(opts.Model)
    opts.Model = str2func(opts.Model);
  end
  walker = planar_walker('slope', slope, 'Model', opts.Model);
  if use_engine(opts.Model, opts)
    e = tavik_walk('sweep', 'planar', walker.params, 'slope', slope, x0(:), ...
                   engine_options(opts, 'Threads', 1, 'Progress', false));
    r = struct('slope', slope, 'angles', e.angles, 'steps', e.steps, ...
               'settled', e.settled, 'period', e.period, 'reason', e.reason{1});
    return;
  end
  % the ode45 loop, all the way down
  wopts = walk_options('RelTol', opts.RelTol, 'AbsTol', opts.AbsTol, 'Loop', 'ode45');

  r = struct('slope', slope, 'angles', nan(opts.Block, 1), 'steps', 0, ...
             'settled', false, 'period', NaN, 'reason', 'completed');
  q = walker.expand(x0);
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

function n = count_distinct(a, tol)
  a = sort(a);
  n = 1 + sum(diff(a) > tol);
  if n > 16
    n = Inf;
  end
end
