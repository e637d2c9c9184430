function J = step_jacobian(walker, x, opts)
% STEP_JACOBIAN  Jacobian of the step map by central differences.
%
%   J = step_jacobian(walker, x, opts) perturbs each reduced coordinate by
%   +-opts.FDStep. With the swing integrated to ~1e-11 the derivatives are
%   good to about 1e-6. On the native engine (see use_engine) J comes from
%   the variational equations along the swing, with the correction for the
%   moving contact time, instead.

  if nargin < 3
    opts = walk_options();
  end
  x = x(:);
  if use_engine(walker.model, opts)
    r = tavik_walk('map', walker.kind, walker_globals(walker), x, engine_options(opts));
    J = r.J;
    return;
  end
  n = numel(x);
  J = zeros(n);
  for k = 1:n
    e = zeros(n, 1);
    e(k) = opts.FDStep;
    J(:, k) = (step_map(walker, x + e, opts) - step_map(walker, x - e, opts)) ...
              / (2 * opts.FDStep);
  end
end
