% TAVIK3  Spatial compass-gait walker that can roll sideways: swing dynamics, impact, guard.
%
%   dq    = tavik3(q)            the state derivative during the swing (flag 's')
%   dq    = tavik3(t, q)         the same, as ode45 calls it: ode45(@tavik3, tspan, q0)
%   qplus = tavik3(q, 'i')       the state just after heel strike, of the MIRRORED walker
%   G     = tavik3(q, 'g')       the guard, the swing-foot height, in all six rows
%   ...   = tavik3(t, q, flag)   any flag, with the time first (t is never read)
%
%   State q, 6 elements (six rows or six columns; of a 6xK array the first column):
%     q0  roll of the whole walker about the fore-aft axis through the stance foot
%     q1  stance-leg angle from the walker's up axis, positive with the hip ahead of
%         the stance foot: the walker walks forward, along +x, with q4 > 0
%     q2  inter-leg angle: the swing leg stands at q1 + q2
%     q3, q4, q5  their rates
%   The swing foot is ahead of the stance foot by l (sin q1 - sin(q1 + q2)).
%
%   Parameters, read from GLOBAL variables on every call (declare them global first):
%     M leg mass (at mid-leg), Mp hip mass, g gravity, l (lower case) leg length,
%     w the signed hip width, slope (must exist; the ground is level, it enters nothing).
%   tavik3 itself is on level ground. The same walker on a ramp of angle slope (gravity
%   g sin(slope) along +x and g cos(slope) along -z of the ramp's frame) lives in the
%   engine: tavik_walk and the walking library on it honour the walker record's slope.
%       global M Mp g l slope w
%       M = 5; Mp = 10; g = 9.81; l = 1; slope = 0; w = 0.1;
%
%   The mirrored walker: after heel strike the new swing leg hangs on the other side, so
%   the state from tavik3(q, 'i') belongs to the walker with hip width -w. Negate the
%   global w after every impact (w = -w) and give it back its value when the walk ends.
%
%   Flags: only the first character counts: 's' dynamics, 'i' impact, 'g' guard. Any
%   other flag, an empty one or 'I' or 'G' included, is not an error: tavik3 prints
%   "Bad inputs! Calculating equations of state by default." and returns the DYNAMICS.
%
%   Results: always a 6x1 column. For 'g' all six rows hold the same guard value
%     2 l cos q0 sin(q2/2) sin(q1 + q2/2) - w sin q0;
%   an ode45 Events function must take one of them: G = tavik3(q, 'g'); G(1).
%
%   Heel strike: the guard falls through zero twice in a step. Mid-swing, while the legs
%   cross, the swing foot scuffs the ground; only the zero with the swing foot ahead is
%   heel strike (see the spatial walking loop in docs/walking.md).
%
%   What the messages mean:
%     "If the 1st input is the state vector, ...", "If the 1st input is time, ..." and
%     "If the 2nd input is the state vector, ..."
%           the inputs after the state are not one flag: give (q), (q, flag), (t, q)
%           or (t, q, flag), with the flag a character array.
%     "The input state vector must be either the 1st or the 2nd argument, only."
%           neither input 1 nor input 2 has six rows or six columns.
%     "The input state vector must be a real double array with at least six elements."
%           the state has the right shape but is not real doubles (integer, single,
%           complex, sparse, ...) or holds fewer than six elements.
%     "The global workspace must contain the variables M, Mp, g, L and slope."
%           one of M Mp g l slope w is not a global with a numeric value: it stands for
%           the lower-case l and for w as well.
%
%   tavik3 is a compiled plug-in (tavik3.mex); this file holds only its help. See
%   docs/walking.md in the repository: "Calling the plug-ins from your own script", the spatial
%   walking loop, and the walking library in toolbox/ (walk_step, walk_steps).
%
%   See also TAVIK2, ODE45, ODESET.

% SPDX-License-Identifier: BSD-3-Clause
