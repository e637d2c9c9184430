function G = walker_guard(walker, q)
% WALKER_GUARD  Swing-foot height from the model's guard (flag 'g'), as a scalar.
%
%   The spatial model returns the guard in all six rows; the first is taken.

  G = walker.model(q(:), 'g');
  G = G(1);
end
