function J = step_jacobian(walker, x, varargin)
% STEP_JACOBIAN  Jacobian of the step map: variational on the engine, central differences on ode45.
%
%   J = step_jacobian(walker, x, opts) on the ode45 loop perturbs each
%   reduced coordinate by +-opts.FDStep. With the swing integrated to ~1e-11 the derivatives are
%   good to about 1e-6. The parameters are those of the walker record.
%   A perturbed start from which the walker does not complete a step is
%   an error. opts: a walk_options record, a partial struct of its fields,
%   or name/value pairs. On the native engine (see use_engine) J comes from the
%   variational equations along the swing, with the correction for the
%   moving contact time, instead.

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('step_jacobian', struct(), varargin);
  tavik_internal.walker_check('step_jacobian', walker, 'model');
  x = tavik_internal.walker_state('step_jacobian', walker, x, 'reduced', 'x');
  if use_engine(walker.model, opts)
    r = tavik_internal.call_engine('step_jacobian', 'map', walker.kind, walker.params, x, engine_options(opts));
    if ~r.ok
      error('step_jacobian: the walker does not complete a step from x = [%s]: %s', ...
            num2str(x', '%g '), r.reason);
    end
    J = r.J;
    return;
  end
  restore_globals = walker_use_globals(walker); %#ok<NASGU>
  n = numel(x);
  J = zeros(n);
  for k = 1:n
    e = zeros(n, 1);
    e(k) = opts.FDStep;
    J(:, k) = (step_map(walker, x + e, opts) - step_map(walker, x - e, opts)) ...
              / (2 * opts.FDStep);
  end
  if any(isnan(J(:)))
    error('step_jacobian: the walker does not complete a step from every state within %g of x = [%s]', ...
          opts.FDStep, num2str(x', '%g '));
  end
end
