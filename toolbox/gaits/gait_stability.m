function [radius, stable, text] = gait_stability(eigs, converged)
% GAIT_STABILITY  Whether a period-one gait is stable, in the words the results use.
%
%   [radius, stable, text] = gait_stability(eigs, converged) for the
%   eigenvalues of the step map's Jacobian at a fixed point:
%     radius  the spectral radius, max |eigenvalue| (NaN without eigenvalues)
%     stable  the fixed point was found (converged) and every eigenvalue
%             lies inside the unit circle: a small disturbance dies out
%             from step to step
%     text    'stable', 'unstable (|λ| = 3.88)' (the spectral radius to
%             three significant digits) or 'not converged'
%   A gait found by Newton's method may be unstable: Newton's method
%   converges to a fixed point whatever its stability, and a walk from
%   near an unstable one leaves it.

% SPDX-License-Identifier: BSD-3-Clause

  if nargin < 2
    converged = true;
  end
  if isempty(eigs) || any(~isfinite(eigs(:)))
    radius = NaN;
  else
    radius = max(abs(eigs(:)));
  end
  stable = logical(converged) && radius < 1;
  if ~converged
    text = 'not converged';
  elseif stable
    text = 'stable';
  else
    text = sprintf('unstable (|λ| = %.3g)', radius);
  end
end
