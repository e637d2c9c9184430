function fp = find_fixed_point(walker, x0, opts)
% FIND_FIXED_POINT  Period-one gait: the fixed point of the step map.
%
%   fp = find_fixed_point(walker, x0, opts) runs Newton's method on
%   P(x) - x = 0 from the reduced post-impact guess x0 (see step_map),
%   with the Jacobian of P by central differences at every iteration.
%
%   Fields of fp:
%     x           the fixed point, q the full post-impact state
%     residual    max |P(x) - x| at the returned x
%     converged   residual below opts.NewtonTol, or below 1e-9 where
%                 Newton stalls at the accuracy of the integration
%     iterations  Newton iterations taken
%     J, eigs     Jacobian of P at x and its eigenvalues
%     period, step_length, speed, half_angle   of the gait
%     step        the step record of the gait's step
%
%   The parameters are those of the walker record (walker_use_globals).
%   A start from which the walker does not complete a step is an error.
%
%   On the native engine (see use_engine) Newton's method runs there, with
%   the Jacobian from the variational equations; the fields are the same.

  if nargin < 3
    opts = walk_options();
  end
  x = x0(:);
  if use_engine(walker.model, opts)
    fp = engine_fixed_point(walker, x, opts);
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
end

function fp = engine_fixed_point(walker, x0, opts)
  first = walk_step(walker, walker.expand(x0), opts);
  if ~first.ok
    error(['find_fixed_point: the walker does not complete a step from x = [%s]: %s at ' ...
           't = %.3f s; start nearer its gait'], num2str(x0', '%g '), first.reason, first.tend);
  end
  r = tavik_walk('fixedpoint', walker.kind, walker.params, x0, engine_options(opts));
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
  fp.iterations = r.iterations;
  fp.J = r.J;
  fp.eigs = r.eigs;
  fp.period = r.period;
  fp.step_length = r.step_length;
  fp.speed = r.speed;
  fp.half_angle = r.half_angle;
  fp.step = walk_step(walker, r.q, opts);
end
