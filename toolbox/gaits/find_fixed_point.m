function fp = find_fixed_point(walker, x0, varargin)
% FIND_FIXED_POINT  Period-one gait: the fixed point of the step map, and its stability.
%
%   fp = find_fixed_point(walker, x0)
%   fp = find_fixed_point(walker, x0, opts)
%   fp = find_fixed_point(walker, x0, 'NewtonTol', 1e-8, ...)
%
%   Runs Newton's method on P(x) - x = 0 from the reduced post-impact
%   guess x0 = [stance angle; stance rate; swing rate] (3 elements, see
%   step_map; walker.reduce(q) gives it from a full state), with the
%   Jacobian of P at every iteration (step_jacobian: on the native engine
%   from the variational equations, on the ode45 loop by central
%   differences).
%
%   walker  the planar walker record (planar_walker): its parameters,
%           not the globals, are the ones used (walker_use_globals). The
%           planar walker only: the spatial walker is an error ("planar
%           only").
%   opts    a walk_options record, a partial struct of its fields (the
%           rest from walk_options()), or name/value pairs: NewtonTol,
%           MaxNewton, RelTol, AbsTol, FDStep, Verbose, Loop, ...
%
%   Fields of fp:
%     x           the fixed point, q the full post-impact state
%     residual    max |P(x) - x| at the returned x
%     converged   residual below opts.NewtonTol, or below 1e-9 where
%                 Newton stalls at the accuracy of the integration
%     reason      'converged', or why not (Newton's method did not reach
%                 the tolerance, with the residual); a search that does
%                 not converge also warns (find_fixed_point:notConverged)
%     iterations  Newton iterations taken
%     J, eigs     Jacobian of P at x and its eigenvalues
%     spectral_radius   max |eigs|
%     stable      converged and spectral_radius < 1 (every eigenvalue
%                 inside the unit circle): the gait is an attractor, a
%                 small disturbance dies out step by step.
%                 Newton's method also finds unstable gaits (for example
%                 the short-period gait, |λ| > 5): read stable, not only
%                 converged
%     stability   'stable', 'unstable (|λ| = 3.88)' or 'not converged'
%     period, step_length, speed, half_angle   of the gait
%     step        the step record of the gait's step
%
%   A start from which the walker does not complete a step is an error.
%   On the native engine (see use_engine) Newton's method runs there, with
%   the Jacobian from the variational equations; the fields are the same.

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('find_fixed_point', struct(), varargin);
  tavik_internal.walker_check('find_fixed_point', walker, 'planar', 'model');
  x = tavik_internal.walker_state('find_fixed_point', walker, x0, 'reduced', 'x0');
  if use_engine(walker.model, opts)
    fp = engine_fixed_point(walker, x, opts);
    fp = stated(fp);
    return;
  end
  restore_globals = walker_use_globals(walker); %#ok<NASGU>
  [px, st] = step_map(walker, x, opts);
  if ~st.ok
    error(['find_fixed_point: the walker does not complete a step from x = [%s]: %s at ' ...
           't = %.3f s; start nearer its gait'], num2str(x', '%g '), st.reason, st.tend);
  end
  r = px - x;
  it = 0;
  % (written so that a NaN residual, a step that did not complete, stays in the loop)
  while it < opts.MaxNewton && ~(max(abs(r)) < opts.NewtonTol)
    if any(isnan(r))
      error(['find_fixed_point: Newton''s method left the states from which the walker ' ...
             'completes a step, at x = [%s]; start nearer its gait'], num2str(x', '%g '));
    end
    J = step_jacobian(walker, x, opts);
    dx = -(J - eye(numel(x))) \ r;
    % damp steps that would leave the region where steps complete
    lam = 1;
    while true
      xt = x + lam * dx;
      [pt, stt] = step_map(walker, xt, opts);
      rt = pt - xt;
      if ~any(isnan(rt)) && (max(abs(rt)) < max(abs(r)) || lam < 1/16)
        break;
      end
      lam = lam / 2;
      if lam < 1/64
        break;
      end
    end
    x = xt; r = rt; st = stt;
    it = it + 1;
    if opts.Verbose
      fprintf('  Newton %2d: residual %.3e\n', it, max(abs(r)));
    end
    % stop once the residual no longer falls: the integration accuracy
    if it > 1 && max(abs(r)) < 1e-9 && lam < 1
      break;
    end
  end

  fp.x = x;
  fp.q = walker.expand(x);
  fp.residual = max(abs(r));
  fp.converged = fp.residual < max(opts.NewtonTol, 1e-9);
  fp.reason = 'converged';
  if ~fp.converged
    fp.reason = not_converged_reason(fp.residual, it, opts);
  end
  fp.iterations = it;
  if any(isnan(r))
    error(['find_fixed_point: Newton''s method left the states from which the walker ' ...
           'completes a step, at x = [%s]; start nearer its gait'], num2str(x', '%g '));
  end
  fp.J = step_jacobian(walker, x, opts);
  fp.eigs = eig(fp.J);
  fp.period = st.period;
  fp.step_length = st.ahead;
  fp.speed = st.ahead / st.period;
  fp.half_angle = st.half_angle;
  fp.step = st;
  fp = stated(fp);
end

function fp = engine_fixed_point(walker, x0, opts)
  first = walk_step(walker, walker.expand(x0), opts);
  if ~first.ok
    error(['find_fixed_point: the walker does not complete a step from x = [%s]: %s at ' ...
           't = %.3f s; start nearer its gait'], num2str(x0', '%g '), first.reason, first.tend);
  end
  r = tavik_internal.call_engine('find_fixed_point', 'fixedpoint', walker.kind, walker.params, x0, engine_options(opts));
  if ~r.converged && any(strcmp(r.reason, {'fell', 'rolled over', 'no contact'}))
    error(['find_fixed_point: Newton''s method left the states from which the walker ' ...
           'completes a step, at x = [%s]; start nearer its gait'], num2str(r.x', '%g '));
  end
  if opts.Verbose
    fprintf('  Newton (engine, variational Jacobian): residual %.3e after %d iterations\n', ...
            r.residual, r.iterations);
  end
  fp.x = r.x;
  fp.q = r.q;
  fp.residual = r.residual;
  fp.converged = r.converged;
  fp.reason = 'converged';
  if ~r.converged
    if isfield(r, 'detail') && ~isempty(r.detail)
      fp.reason = r.detail;
    else
      fp.reason = not_converged_reason(r.residual, r.iterations, opts);
    end
  end
  fp.iterations = r.iterations;
  fp.J = r.J;
  fp.eigs = r.eigs;
  fp.period = r.period;
  fp.step_length = r.step_length;
  fp.speed = r.speed;
  fp.half_angle = r.half_angle;
  fp.step = walk_step(walker, r.q, opts);
end

function text = not_converged_reason(residual, iterations, opts)
  text = sprintf(['Newton''s method did not reach NewtonTol = %g in %d iterations ' ...
                  '(residual %.3g); start nearer the gait'], opts.NewtonTol, iterations, residual);
end

function fp = stated(fp)
  % the gait's stability, and a warning where no gait was found
  [fp.spectral_radius, fp.stable, fp.stability] = gait_stability(fp.eigs, fp.converged);
  fp = orderfields_like(fp);
  if ~fp.converged
    warning('find_fixed_point:notConverged', 'find_fixed_point: not converged from x0: %s', ...
            fp.reason);
  end
end

function fp = orderfields_like(fp)
  % stability right after the eigenvalues, where a reader looks for it
  order = {'x', 'q', 'residual', 'converged', 'reason', 'iterations', 'J', 'eigs', ...
           'spectral_radius', 'stable', 'stability', 'period', 'step_length', 'speed', ...
           'half_angle', 'step'};
  fp = orderfields(fp, order);
end
