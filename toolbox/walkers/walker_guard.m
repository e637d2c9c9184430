function G = walker_guard(walker, q)
% WALKER_GUARD  Swing-foot height from the model's guard (flag 'g'), as a scalar.
%
%   G = walker_guard(walker, q) with the parameters of the walker record.
%   The spatial model returns the guard in all six rows; the first is taken.

% SPDX-License-Identifier: BSD-3-Clause

  restore_globals = walker_use_globals(walker); %#ok<NASGU>
  G = walker.model(q(:), 'g');
  G = G(1);
end
