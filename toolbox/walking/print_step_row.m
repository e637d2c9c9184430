function print_step_row(walker, k, st, header)
% PRINT_STEP_ROW  One line of the per-step table of a walk (or its header).
%
%   print_step_row(walker, 0, [], true)   prints the header
%   print_step_row(walker, k, st)         prints step k; use as
%     opts.OnStep = @(k, st) print_step_row(walker, k, st);
%
%   Planar: period, step length, half inter-leg angle at contact, kinetic
%   energy lost in the impact, |guard| at the refined contact.
%   Spatial: period, roll and roll rate at contact, step length, kinetic
%   energy before and after the impact, and the hip width w in force for
%   the next step (negated at every heel strike).

% SPDX-License-Identifier: BSD-3-Clause

  if nargin > 3 && header
    if strcmp(walker.kind, 'planar')
      fprintf('%5s %10s %12s %12s %12s %10s\n', 'step', 'period/s', 'length/m', ...
              'half-angle', 'lost/J', '|guard|');
    else
      fprintf('%5s %9s %10s %10s %9s %11s %11s %7s\n', 'step', 'period/s', 'roll', ...
              'roll rate', 'length/m', 'T before/J', 'T after/J', 'w next');
    end
    return;
  end
  if ~st.ok
    if strcmp(walker.kind, 'planar')
      fprintf('%5d  %s at t = %.3f s in the swing (stance angle %.3f, swing angle %.3f)\n', ...
              k, st.reason, st.tend, st.qend(1), st.qend(2));
    else
      fprintf('%5d  %s at t = %.3f s in the swing (roll %.3f, stance angle %.3f)\n', k, ...
              st.reason, st.tend, st.qend(1), st.qend(2));
    end
    return;
  end
  if strcmp(walker.kind, 'planar')
    fprintf('%5d %10.6f %12.8f %12.8f %12.8f %10.1e\n', k, st.period, st.ahead, ...
            st.half_angle, st.lost, abs(st.guard));
  else
    note = '';
    if st.Tplus > st.Tminus
      note = '  kinetic energy GAINED';
    end
    fprintf('%5d %9.5f %10.6f %10.6f %9.5f %11.6f %11.6f %7.2f%s\n', k, st.period, ...
            st.qminus(1), st.qminus(4), st.ahead, st.Tminus, st.Tplus, st.w_next, note);
  end
end
