% TAVIK2  Planar compass-gait walker on a slope: swing dynamics, heel-strike impact, guard.
%
%   dq    = tavik2(q)            the state derivative during the swing (flag 's')
%   dq    = tavik2(t, q)         the same, as ode45 calls it: ode45(@tavik2, tspan, q0)
%   qplus = tavik2(q, 'i')       the state just after heel strike, legs' roles exchanged
%   h     = tavik2(q, 'g')       the guard: swing-foot height L (cos q0 - cos q1)
%   ...   = tavik2(t, q, flag)   any flag, with the time first (t is never read)
%
%   State q, 5 elements (a column or a row):
%     q0  stance-leg angle    } from the slope's normal,
%     q1  swing-leg angle     } positive down the slope
%     q2  stance-leg rate, q3 swing-leg rate
%     q4  a roll rate about the fore-aft axis through the stance foot, damped by c:
%         dq4/dt = -c q4 / J, J the masses' moment of inertia about that axis. It feeds
%         nothing else and passes through heel strike unchanged; start it at 0.
%
%   Parameters, read from GLOBAL variables on every call (declare them global first):
%     M leg mass (at mid-leg), Mp hip mass, g gravity, L leg length, alpha and slope
%     (only slope - alpha enters: the tilt of gravity), c the damping of q4.
%       global M Mp g L alpha slope c
%       M = 5; Mp = 10; g = 9.81; L = 1; alpha = 0; slope = 3*pi/180; c = 0.5;
%
%   Flags: only the first character counts, case-sensitively: 's' dynamics, 'i' impact,
%   'g' guard. The flag counts only as the last input, right after the state.
%
%   Results: a 5x1 column for 's' and 'i', a scalar for 'g'.
%
%   Heel strike: the guard falls through zero twice in a step. Mid-swing, while the legs
%   cross, the swing foot scuffs the ground (q0 = q1); only the zero with the swing foot
%   ahead, L (sin q0 - sin q1) > 0, is heel strike. In an ode45 Events function make the
%   event terminal only then (see the planar walking loop in docs/walking.md).
%
%   NaN and infinity are not errors: tavik2 sets the global invalidResults to 1 and
%   returns the values as computed; it never clears it.
%
%   What the messages mean:
%     "The following calls are allowed: ..."   tavik2 was called with no inputs.
%     "Define your global variables first: try running pop."
%           one of M Mp g L alpha slope c is not a global with a numeric value; there is
%           no pop: declare and set the seven globals yourself, as above.
%     "Make sure that the input state vector has the right dimensions, ..."
%           no input is a 5-element real double column or row.
%     "The flag must be 's' to compute dynamics, 'i' ..."   the flag's first letter is
%           none of s, i, g (an empty flag included).
%     "Cannot allocate memory for calloc." and "The sky is falling, or Orvan made a
%           logical typo."   the host could not give memory or store invalidResults.
%
%   tavik2 is a compiled plug-in (tavik2.mex); this file holds only its help. See
%   docs/walking.md in the repository: "Calling the plug-ins from your own script", the planar
%   walking loop, and the walking library in toolbox/ (walk_step, find_fixed_point).
%
%   See also TAVIK3, ODE45, ODESET.

% SPDX-License-Identifier: BSD-3-Clause
