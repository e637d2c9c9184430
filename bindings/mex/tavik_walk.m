% TAVIK_WALK  Native walking engine: whole steps, the step map, gaits, sweeps, basins, terrain.
%
%   r = tavik_walk(command, kind, params, ..., opts)
%
%   Runs the compass-gait walkers' swing phases in compiled code with an
%   adaptive integrator and an exact heel strike, using the same model
%   equations as the tavik2 and tavik3 plug-ins. Hundreds of times faster
%   than the ode45 loop of the walking library, and needs no globals.
%
%   kind    'planar' (the tavik2 walker), 'spatial' (the tavik3 walker) or
%           'planar_ab' (the planar walker with each leg's mass at distance
%           a from its foot and the legs' inertia I; no plug-in: the engine
%           only)
%   params  struct of the parameters, with the globals' names:
%             planar     M Mp g L alpha slope c
%             spatial    M Mp g l slope w
%             planar_ab  M Mp g L a I slope
%           (exactly walker.params of planar_walker/spatial_walker/
%           planar_ab_walker; other fields are ignored). The spatial walker
%           walks down the ramp of slope (descending along x; 0 is level
%           ground, tavik3's own); the tavik3 plug-in itself is on level
%           ground. The planar_ab walker takes every command the planar
%           walker takes, 'terrain' too (its state q has 4 elements, no aux
%           rate; its parameters to vary are 'slope', 'Mp/M', 'L' and 'a/L',
%           L keeping a/L); where a call form below names 'planar', it
%           takes 'planar_ab' too. 'lqr' and 'control' are the spatial
%           walker's only: they place its feet laterally, which a planar
%           walker has no room for.
%   opts    optional struct, last: see Options below
%
% Commands
%   r = tavik_walk('step', kind, params, q, opts)
%       one step from the state q (5 or 6 elements): swing until heel
%       strike, a fall or MaxTime, then the impact map
%   r = tavik_walk('walk', kind, params, q, nsteps, opts)
%       up to nsteps steps from q; stops at a fall. nsteps is the limit
%       (1 to 1e8); when opts.MaxSteps is given, at most MaxSteps
%   r = tavik_walk('map', kind, params, x, opts)
%       the step map P and its Jacobian at the reduced post-impact state
%       planar   x = [stance angle; stance rate; swing rate] (legs
%                mirrored, aux rate zero: q = [x(1); -x(1); x(2); x(3); 0])
%       spatial  x = [roll; stance angle; roll rate; stance rate;
%                inter-leg rate]; the inter-leg angle puts the swing foot
%                on the ground (cos(q1 + q2) = cos q1 - (w/l) tan q0, swing
%                leg behind). P(x) belongs to the mirrored walker (w_next)
%   r = tavik_walk('fixedpoint', kind, params, x0, opts)
%       planar   the period-one gait by Newton's method from the guess x0,
%                with its eigenvalues and whether it is stable. x0 = []:
%                the walker's own gait, the default walker's (Mp/M 2 on
%                3 degrees, the leg's mass at mid-leg) scaled to its g
%                and L (angles kept, rates by sqrt(g/L)) and followed by
%                continuation through Mp/M (planar_ab: I/(M L^2) and a/L
%                too) and the slope; detail says where it was lost
%       spatial  the symmetric gait P(x) = S x (S negates the roll, its
%                rate and w: two steps of the walker make the cycle) by
%                Newton's method from x0, with its Floquet multipliers
%                (of S*J, each with its mode, 'pitch', 'roll' or 'mixed':
%                the mode it continues as the roll-pitch coupling of S*J
%                is switched on from its two blocks; and of the two-step
%                product) and whether it is stable. x0 = []: from the
%                long-step planar gait of the same legs (L = l) followed
%                out in w from 0 to the walker's (branch, planar_period
%                say so). Without hip
%                width it is the planar gait with the roll decoupled: on a
%                3-degree ramp (M 5, Mp 10, l 1) from
%                [0; -0.271; 0; 1.092; -0.715], unstable in roll (-12.5)
%   r = tavik_walk('continue', kind, params, parameter, [from to step], x0, opts)
%       the gait followed along a parameter by pseudo-arclength steps of
%       at most |step| (at least MinStep: by default |step|/1024), through
%       folds, the last step landing on `to`, with every change of
%       stability on the way located to ParamTol and named (see
%       Bifurcations below), in either direction of travel. values and the
%       gaits are the steps taken, in order along the branch (after a fold
%       the values run back); with 'OnRange', true the gaits at the range's
%       own values, at every pass of the branch through each.
%       'continue_gait' is the same command (the name of continue_gait,
%       the library's function, and of the Python module's).
%       spatial: the symmetric gait, parameter 'w', 'slope' or
%       'Mp/M' (from w = 0, the planar gait with the roll decoupled, to
%       the walker's own width), with the multipliers of S*J and their
%       modes at every point; each change of stability is also named by
%       the mode of the multiplier that crosses
%   r = tavik_walk('sweep', 'planar', params, parameter, values, X0, opts)
%       the attractor at each value: walked in blocks of Block steps until
%       two blocks repeat or MaxSteps are taken; X0 holds one start column
%       for all values or one per value
%   r = tavik_walk('basin', kind, params, X, gait, opts)
%       the outcome of every start (a column of the 3-by-n matrix X),
%       walked up to MaxSteps steps; gait is a guess of the period-one
%       gait, refined by Newton's method before the cells are walked.
%       spatial: X is 5-by-n (e.g. a plane of roll and roll rate around
%       the gait); gait is a guess of the symmetric gait (passive walks)
%       or a controller struct as for 'control' (walks with the feedback)
%   c = tavik_walk('lqr', 'spatial', params, x0, Q, R, opts)
%       lateral foot placement: the symmetric gait from the guess x0, the
%       step map linearised in the state and in the step width, and the
%       discrete-time LQR gain K of the width feedback on the mirrored
%       state z (z = x on steps of width +w, S*x on steps of width -w):
%       the width of step k is sign_k (w + K (z_k - x*)). Q is 5-by-5
%       (or its diagonal, [] for eye(5)), R a positive number ([] for 1).
%       The Riccati equation is solved by structure-preserving doubling
%   r = tavik_walk('control', 'spatial', params, x0, nsteps, controller, opts)
%       up to nsteps steps from the reduced post-impact state x0 with the
%       width chosen before every step by the controller (the result of
%       'lqr', or any struct with its fields x, w and K; K = zeros(1, 5)
%       walks passively); params.w must be controller.w or -controller.w.
%       The walk ends 'not found' (detail says why) where the width asked
%       for lies across the stance leg or no foot placement reaches the
%       ground at it
%   r = tavik_walk('boundary', 'planar', params, first, [from to step], second, [from to step], x0, opts)
%       the period-doubling boundary in two parameters: the curve where a
%       real eigenvalue of the gait is -1, with the gait at each point. Its
%       first point is searched over the first range from the guess x0 (a
%       gait guess at the start of both ranges), at the second's from; the
%       curve is then followed by pseudo-arclength continuation in the gait
%       and both parameters (it may turn in either) until the second
%       parameter reaches an end of its range exactly: its to, or its from
%       where the curve turns back. Each step is at most the second range's
%       |step| (the first parameter weighing |second step / first step| per
%       unit), at least MinStep (a 1024th of it). Example: first 'slope',
%       second 'Mp/M'.
%   r = tavik_walk('curve', 'planar', params, kind, first, [from to step], second, [from to step], x0, opts)
%       the same for a curve of kind 'fold' (an eigenvalue +1), 'period
%       doubling' (-1, as 'boundary') or 'Neimark-Sacker' (a complex pair on
%       the unit circle; the curve ends where the pair turns real)
%   r = tavik_walk('periodic', 'planar', params, X0, k, opts)
%       the period-k gait (k = 1 to 256) by Newton's method on all k
%       steps at once (multiple shooting: one unknown state per step),
%       from the k states in the columns of X0, or from one state and the
%       step map's iterates of it; with its multipliers (eigenvalues of
%       the product of the k steps' Jacobians) and whether it is stable
%   r = tavik_walk('cascade', 'planar', params, parameter, [from to step], X0, doublings, opts)
%       the road to chaos: from the gait X0 (one state for the period-one
%       gait, or the k states of a period-k gait) at from, each branch is
%       followed towards to until a multiplier passes -1; that period
%       doubling is located to ParamTol, the branch of twice the period
%       starts there along the eigenvector of the multiplier -1, and the
%       branch itself is followed on, unstable, to the end of the range,
%       in pseudo-arclength steps (past folds; a step landing on another
%       orbit is refused and halved).
%       Up to doublings (1 to 12) doublings, fewer when their spacing falls
%       below ParamTol. The first branch takes steps of step, each next a
%       quarter of its parent's (at most a sixteenth of the last spacing).
%   r = tavik_walk('lyapunov', 'planar', params, x0, [transient nsteps], opts)
%       the largest Lyapunov exponent of the walk from x0: transient steps
%       (0 when only nsteps is given), then nsteps (at least 16) carrying
%       a tangent vector through the step maps' Jacobians, normalised
%       after every step; the error is the standard error of the means of
%       up to 16 equal blocks of steps
%
%   parameter is 'slope' (rad), 'Mp/M' (the hip-to-leg mass ratio, M
%   kept), 'L' (m) or 'c'.
%
%   The spatial walker: the impact map returns the state of the laterally
%   mirrored walker, so after every heel strike the engine walks on with
%   w negated (r.w, r.w_next); params.w is never changed.
%
% Results (all structs)
%   step        ok (heel strike), reason ('heel strike', 'fell', 'rolled
%               over', 'no contact', 'budget exhausted', 'solver failed'),
%               period, qminus, qplus (NaN unless ok), guard (|guard| <=
%               GuardTol), ahead (step length), half_angle, Tminus, Vminus,
%               Tplus, Vplus, lost (kinetic energy lost in the impact),
%               tend, qend (where the integration stopped), w (spatial:
%               hip width for the next step; NaN for planar), grazing (see
%               Grazing contacts), stats
%   walk        reason ('completed' or why it stopped), steps (heel
%               strikes), q (final post-impact state), w (final hip width),
%               per heel strike (one column each): period, qminus, qplus,
%               guard, ahead, half_angle, Tminus, Vminus, Tplus, Vplus,
%               lost, w_next, grazing (logical); tend, qend of the step
%               that ended the walk, grazed (swings that grazed, the one
%               that ended the walk included), stats
%   map         ok, reason, x, P (P(x)), J (dP/dx, 3-by-3, from the
%               variational equations with the moving contact time), period,
%               half_angle, stats; spatial: x, P 5-by-1, J 5-by-5 (also from
%               the variational equations), Jw (5-by-1, dP/dw: the step
%               map's Jacobian in the step width), w (at x), w_next (at P),
%               detail
%   fixedpoint  converged, reason, x, q, residual (max|P(x) - x|),
%               iterations, J, eigs (3-by-1), period, step_length, speed,
%               half_angle, spectral_radius (max |eig|), stable (see
%               Words), stability ('stable', 'unstable (|λ| = 3.88)' or
%               'not converged'), detail (why not converged, in the
%               engine's words; '' when converged), stats; spatial: x
%               5-by-1, q 6-by-1, w, residual max|S P(x) - x|, J 5-by-5
%               (dP/dx), eigs (5-by-1, of S*J), modes (5-by-1 cell,
%               'pitch', 'roll' or 'mixed'), roll_weight, eigs_two_step (of
%               the two steps' product: the squares of eigs), spectral_radius
%               (of S*J), roll_radius, pitch_radius (a mixed mode in both),
%               branch ('from the guess' or 'the long-step planar gait
%               (period 0.7253 s) followed out in w'), planar_period; period:
%               one step's time. planar: also branch ('long step' or
%               'short step': the short step has a real eigenvalue above +1)
%   continue    parameter, reason, detail, values (1-by-n), x (3-by-n),
%               eigs (3-by-n), period, half_angle, residual, converged,
%               spectral_radius, stable (1-by-n each),
%               bifurcations (1-by-m struct array, in the order of travel:
%               kind, value, direction, gait (fields as fixedpoint), eigs),
%               doubling (the first period doubling: found, reason
%               ('eigenvalue -1', or why not found: "no eigenvalue reaches
%               -1 in the range", "an eigenvalue is already below -1 at the
%               start of the range", "the gait was lost before an
%               eigenvalue reached -1", "no gait at the start of the
%               range"), value, gait (NaN throughout when not found),
%               direction, detail (the start-beyond note when found past
%               it)), stats
%               spatial: parameter, reason, detail, values, x (5-by-n),
%               eigs (5-by-n, of S*J), modes (5-by-n cell), roll_weight,
%               period, half_angle, residual, converged, spectral_radius,
%               roll_radius, pitch_radius, stable, bifurcations (kind,
%               mode, name ('period doubling of the pitch mode', ...),
%               value, direction, x, eigs; along a branch each point's
%               modes are those of the point before, and where the gait is
%               unstable on both sides direction reads 'a pitch multiplier
%               passes -1 (the gait stays unstable: roll |λ| 11.8)'), stats
%   lqr         converged (the gait), designed (the gain), reason
%               ('designed' or why not), detail, x (the gait x*), q, w,
%               period, J, Jw (dP/dw), A (S*J), B (S*Jw), Q, R, K (1-by-5),
%               X (the Riccati solution), riccati_residual,
%               riccati_iterations, eigs_open, modes, eigs_closed (of
%               A + B*K), closed_radius, stable_closed, controllable (every
%               multiplier with |λ| >= 1 reachable through the width),
%               uncontrollable (those that are not), stats
%   control     reason ('the legs would cross' where the controller asked
%               for a hip width on the far side of the stance leg), steps,
%               detail, x and z (5-by-(steps+1): the
%               post-impact states, and the same mirrored onto the gait's
%               side), widths (1-by-steps, signed), width_magnitude,
%               width_mean, width_std, width_min, width_max, period, roll,
%               deviation (max|z - x*| per state), q, qend, tend, grazed,
%               stats
%   sweep       parameter, values, angles (Block-by-n half inter-leg angles
%               at heel strike of the last block, NaN after a fall), steps,
%               settled, period (distinct angles to PeriodTol, Inf above
%               16, NaN after a fall), reason (1-by-n cell: 'completed' or
%               why the walker stopped), spectral_radius (of the cycle
%               settled on: max |eig| of the product of the step maps'
%               Jacobians over one period; NaN if none), perturbed (times
%               the walk was nudged off an unstable cycle), lyapunov,
%               lyapunov_error, lyapunov_per_second (with LyapunovSteps:
%               the largest Lyapunov exponent of the attractor, per step,
%               its standard error, per second; NaN without), stats
%   basin       outcome (1-by-n: 0 falls, 1 reaches the period-one gait,
%               2 another attractor, 3 undecided within MaxSteps), steps
%               (the step at which it fell, or the steps taken to settle),
%               period (of the attractor reached, NaN if none), gait (the
%               fixed point the cells were judged against), grazing (1-by-n
%               logical: some swing of the cell's walk grazed), grazed (how
%               many cells), stats; spatial: outcome 0 rolled over or fell,
%               1 reached the gait (on the mirrored state), rolled (1-by-n
%               logical: ended by roll-over), gait, w, controlled
%   boundary, curve   first, second (the parameters' names), kind ('fold',
%               'period doubling' or 'Neimark-Sacker'), reason, detail, per
%               point along the curve: values (1-by-n, the second
%               parameter), at (1-by-n, the first; NaN where the first
%               point was not found), found (1-by-n), x (3-by-n), eigs
%               (3-by-n), period, gaits (1-by-n struct array, fields as
%               fixedpoint); stats
%   periodic    converged, reason, period (k), least_period (the smallest d
%               dividing k after which the states repeat, to PeriodTol: 1
%               when Newton found the period-one gait), x (3-by-k states,
%               P(x(:,i)) = x(:,i+1)), eigs (3-by-1 multipliers, from the
%               steps' Jacobians without their product), eig_errors (3-by-1:
%               their estimated relative errors), monodromy (the product
%               of the steps' Jacobians, 3-by-3), J (3-by-3k:
%               J(:, 3i-2:3i) at x(:, i)), step_time, half_angle,
%               step_length (1-by-k), cycle_time, residual, iterations,
%               spectral_radius, stable, stability, detail, stats
%   cascade     parameter, reason, detail, doublings (1-by-n: where period
%               k doubles, k = 1, 2, 4, ... times X0's), ratios (1-by-(n-2):
%               successive spacings' ratios, towards Feigenbaum's 4.669),
%               gaits (1-by-n, fields as periodic: the gait that doubles),
%               branches (struct array: period, starts_at (the doubling it
%               starts from; NaN for the first), values, half_angle
%               (k-by-m), eigs (3-by-m), spectral_radius, stable, reason,
%               detail), bifurcations (every change of stability on every
%               branch: period, kind, value, direction, gait, eigs),
%               evaluations (gait solves), stats
%   lyapunov    reason, detail, per_step, per_step_error, per_second,
%               per_second_error, transient, steps (used: a multiple of
%               blocks), blocks, time (s of the measured steps), x (the
%               state after the last step), stats
%   stats       solver_steps, evaluations (of the swing dynamics),
%               event_iterations (guard evaluations locating heel strike),
%               RelTol, AbsTol
%
% Bifurcations
%   Along 'continue', the sign of det(J + I) between two neighbouring
%   points shows a real eigenvalue through -1 ('period doubling': the gait
%   hands over to a period-two gait), of det(J - I) one through +1
%   ('fold': the gait meets another and disappears), of prod(λi λj - 1)
%   a complex pair through |λ| = 1 ('Neimark-Sacker'). Each is located by
%   bracketing root finding (TOMS 748) on the arclength between the two
%   steps, to ParamTol in the parameter, whichever way the range runs. A
%   fold is located so too and the branch goes on past it (the values
%   then run back); a branch lost at the smallest step with an eigenvalue
%   near +1 also ends in a 'fold'. direction is
%   'loses stability' when, in the direction of travel, the eigenvalue
%   leaves the unit circle, 'gains stability' when it enters it.
%
% Sweeps never report an unstable cycle as the attractor
%   When a sweep's walk settles, the engine checks the cycle it settled on:
%   the spectral radius of the product of the step maps' Jacobians over
%   one period (for period one, the fixed point's eigenvalues). A walk
%   started exactly on an unstable gait stays on it to the integration's
%   accuracy; when the cycle is unstable the walk is nudged off it (1e-6
%   in each reduced coordinate) and walked on, up to four times
%   (r.perturbed counts them).
%
% Words the results use
%   heel strike   the swing foot reached the ramp ahead of the stance foot
%                 (by at least MinAhead leg lengths) and the impact map
%                 exchanged the legs
%   fell          the hip reached the ramp: the stance leg lay down
%                 (its angle from the ramp's normal reached 90
%                 degrees) before any heel strike
%   rolled over   the spatial walker's roll passed RollLimit
%   no contact    no heel strike within MaxTime of the step's start
%   settled       a sweep's walk repeated itself: two successive blocks of
%                 Block heel strikes agreed to RepeatTol, on a cycle that
%                 is not unstable (see above)
%   grazing       the swing foot went below the ramp while at least
%                 MinAhead ahead of the stance foot (a rigid ramp would
%                 have stopped it), or the heel strike was a touch from
%                 which the foot would have risen again within the
%                 integrator step: an outcome that hangs on a
%                 near-tangential contact (see Grazing contacts)
%   stable        a gait (a fixed point of the step map) that converged
%                 and whose eigenvalues all lie inside the unit circle
%                 (spectral radius < 1): a small disturbance of it dies
%                 away step by step. Otherwise "unstable (|λ| = ...)",
%                 with the spectral radius.
%
% Grazing contacts
%   The guard is read at the ends of every integrator step and at three
%   points inside it, so a pair of crossings between two step ends (the
%   foot dipping through the ramp and out, or rising off it and back) is
%   not stepped over: the heel strike is the first downward crossing with
%   the foot at least MinAhead ahead, at every tolerance. Steps without
%   such a pair give the same bits as without the check points. Example:
%   the walker M 4, Mp 12, L 0.9 on 2.5 deg from q = [-0.273; 0.273; 0.92;
%   0.3914; 0] scuffs under the ramp at 1.554 s (0.0018 L ahead, under
%   MinAhead), stays under it to 0.39 L ahead, comes up at 1.734 s and
%   lands at 1.761 s: that landing is the heel strike (3 steps at RelTol
%   1e-9 to 1e-13), and the step is flagged grazing. The flag does not
%   change the outcome; see docs/engine.md. plot_basin dots the grazed
%   starts of a basin.
%
% Ctrl-C and progress
%   Ctrl-C stops any run (walk, fixedpoint, sweep, basin, continue,
%   periodic, cascade, lyapunov,
%   boundary, curve, and the terrain's walkers, replay, heights, largest and
%   markov) within a fraction of a second: the engine asks the host's
%   own interrupt state (Octave's, set by Ctrl-C in octave-cli and the
%   GUI; MATLAB's) between steps, iterations and points, and at least
%   every 0.1 s during a batch. The call ends with the host's interrupt,
%   as an interrupted builtin does; nothing is assigned and the session
%   goes on. A single step is not interrupted (MaxTime bounds it), nor
%   the terrain's sensitivity (one step and its linearisation). With
%   opts.SaveTo = 'file.mat' the work done so far is first saved there
%   as the variable result (the call's result struct; starts, values,
%   points or walkers not reached are NaN, reason 'cancelled') by
%   tavik_walk_save. Runs longer than ProgressInterval print whole lines:
%     tavik_walk basin: 12000 of 40401 starts, 3.1 s, about 7.4 s left
%     tavik_walk terrain walkers: 1200 of 10000 walkers, 3.1 s, about 7.4 s left
%
% Options (fields of opts; defaults in brackets)
%   t = tavik_walk('options') gives every option as a struct array (name,
%   kind, default, range, record, record_default, to_engine, help): the
%   engine's own table, which walk_options and Python's tavik.options() read.
%   t = tavik_walk('parameters') gives the walkers' parameters the same way
%   (walker, name, default, help, unit), which planar_walker, spatial_walker,
%   plot_bifurcation's axes and Python's PlanarParams and SpatialParams read.
%   t = tavik_walk('commands') gives the commands the same way (name,
%   inputs, count, walkers, form, help, listed), the table every call form
%   and usage text is made from, which Python's tavik._core.commands() reads.
%   RelTol, AbsTol    integration tolerances [1e-11, 1e-12]
%   GuardTol          heel strike located to |guard| <= GuardTol leg
%                     lengths [1e-13]
%   MinAhead          heel strike needs the swing foot this far ahead of
%                     the stance foot, in leg lengths [0.02]
%   MaxTime           a swing without heel strike ends after this (s) [4]
%   RollLimit         the spatial walker has rolled over beyond this [0.5]
%   MaxSteps          steps of a sweep value or basin cell [512]; a walk's
%                     nsteps may not exceed it when it is given
%   MaxSolverSteps    integrator steps of one swing at most [200000]
%   NewtonTol, MaxNewton   fixed point: residual to reach, iterations
%                     [1e-11, 12]
%   Block, RepeatTol, PeriodTol   sweep: steps per block (at most 64),
%                     repeat tolerance, distinct-angle tolerance [32, 1e-7,
%                     1e-5]
%   SettleTol         basin: within this of the gait, a cell has reached
%                     it [1e-8]
%   ParamTol          bifurcations located to this width [1e-9]
%   LyapunovSteps     sweep: steps walked on after each value's walk to
%                     measure the largest Lyapunov exponent; 0 none, else
%                     at least 16 [0]
%   ChainTol, ChainRefine   terrain 'markov': the mesh is adequate when
%                     its refinement (twice the nodes) moves the mean steps
%                     by at most this share [0.05]; refinements of a mesh
%                     that is not adequate at most [0]
%   Threads           worker threads of sweep, basin, terrain; 0 = every core
%                     [0]. Results are the same, bit for bit, for any number
%   Progress          progress lines on long runs [true]; the walking
%                     library's 'lines' and 'terminal' mean true
%   ProgressInterval  seconds between progress lines [1]
%   SaveTo            file where an interrupted run saves what it had
%                     done (a character row; '' none) ['']
%   The fields KeepTrajectory, FDStep, Verbose, OnStep, Loop, Model,
%   Workers and Gait of the walking library's option records
%   are accepted and ignored, so a walk_options record can be passed as it
%   is.
%
% Errors (Octave shows them after "tavik_walk: ")
%   usage: r = tavik_walk(command, kind, params, ..., opts) ...
%                     fewer than three inputs
%   unknown command '...': use 'step', 'walk', ...
%                     the command is not one of those above (or not text)
%   unknown walker '...': use 'planar', 'spatial' or 'planar_ab'
%   the command '...' is for the planar walker only ...
%                     sweep, boundary, terrain and the others, for the
%                     spatial walker
%   the command '...' is for the spatial walker only
%                     lqr, control
%   wrong number of inputs: use tavik_walk(...)
%                     the call form of that command is shown
%   options come as one struct, not as name/value pairs: use ...
%                     options given as 'RelTol', 1e-9, ... rather than
%                     struct('RelTol', 1e-9, ...)
%   params must be a 1-by-1 struct with the fields ...
%   params.X is missing / must be a real number / must be finite
%   bad parameters or options: ...
%                     a value the engine cannot walk with (a negative mass,
%                     both masses zero, gravity or leg length not positive,
%                     a tolerance out of range)
%   q must be a vector of N elements (...) of real doubles / must be finite
%   x, x0, the gait must be a vector of 3 elements [stance angle; ...]
%   nsteps must be a whole number from 1 to MaxSteps (...)
%                     (the number is 100000000 when MaxSteps is not given)
%   the parameter to vary must be 'slope', 'Mp/M', 'L' or 'c', not ...
%   the parameter of the spatial walker to vary must be 'w', 'slope' or 'Mp/M', not ...
%   Q must be a 5-by-5 symmetric positive semidefinite matrix, ...
%   R must be a positive number, or [] for 1
%   the controller must be a 1-by-1 struct with the fields x, w and K ...
%   the controller's width w / gain K must be ...
%   the range must be [from, to, step]
%   the range's step must not be zero, and the range at most 10000 steps
%   the values must be a vector of parameter values
%   the starts X0 / the starts X must be a 3-by-n matrix (n >= 1), one
%                     post-impact start per column (a bad grid)
%   the starts X0 must have one column, or one column per value
%   the period-one gait was not found from the given guess (...)
%   the options must be a 1-by-1 struct (fields named like walk_options)
%   unknown option '...'
%   option X must be a real number / must be finite / must be a whole
%                     number from A to B
%   option SaveTo must be a file name (a character row, or '' for none)
%   option Progress must be true, false, 'lines' or 'terminal'
%   the two parameters of the boundary must differ
%   the kind of curve must be 'period doubling', 'fold' or 'Neimark-Sacker', not ...
%   the period k / the number of doublings must be a whole number from A to B
%   the guess X0 must have one column, or k columns (one state per step)
%   the steps must be nsteps or [transient, nsteps], ...
%   bad input to the step (walk, step map, ...): ...   rejected by the engine
%   cannot create the result arrays (out of memory)
%   A fall, a missed contact, a Newton search that does not converge or a
%   bifurcation not found is no error: it is the result's reason.
%
% Example
%   walker = planar_walker('slope', 3*pi/180);
%   fp = tavik_walk('fixedpoint', 'planar', walker.params, [-0.27; 1.09; 0.38]);
%   fp.x, fp.stability
%   c = tavik_walk('cascade', 'planar', walker.params, 'slope', [3 5.1 0.1]*pi/180, fp.x, 4);
%   c.doublings*180/pi, c.ratios
%   c = tavik_walk('continue', 'planar', walker.params, 'slope', [3 5 0.1]*pi/180, fp.x);
%   c.bifurcations(1)      % period doubling at 4.39 degrees, loses stability
%   r = tavik_walk('walk', 'planar', walker.params, fp.q + [0.01; 0; 0; 0; 0], 20);
%   r.half_angle
%   b = tavik_walk('boundary', 'planar', walker.params, 'slope', [3 5 0.25]*pi/180, ...
%                  'Mp/M', [2 3 0.1], fp.x);
%   plot(b.values, b.at*180/pi)   % the doubling slope against Mp/M
%
%   s = spatial_walker('slope', 3*pi/180, 'w', 0);
%   c = tavik_walk('continue', 'spatial', s.params, 'w', [0 0.1 0.01], ...
%                  [0; -0.271; 0; 1.092; -0.715]);
%   c.roll_radius          % the roll grows about twelvefold a step
%   s.params.w = 0.1;
%   k = tavik_walk('lqr', 'spatial', s.params, c.x(:, end), [], []);
%   k.K, k.eigs_closed     % inside the unit circle
%   r = tavik_walk('control', 'spatial', s.params, k.x + [1e-3; 0; 0; 0; 0], 1000, k);
%   r.reason, r.width_mean, r.width_std
%
% Rough terrain
%   r = tavik_walk('terrain', 'planar', params, analysis, terrain, opts)
%
%   The terrain model: the ground is the ramp of slope, with every
%   footfall moved along the ramp's normal. The footfall of step k lies
%   dh(k) above the stance foot (positive up; a length, m when L is in
%   m); the dh(k) are independent and drawn for each step from a normal
%   distribution with mean 0 and standard deviation sigma (a length too;
%   sigma = 0.001 is 1 mm for a walker of L = 1 m) (or given as a
%   fixed sequence, for a single step-down or a staircase). Heel strike of
%   step k is the first downward crossing of guard - dh(k) = 0, that is
%   L*(cos q0 - cos q1) = dh(k), with the swing foot ahead by at least
%   MinAhead; then the impact map as on the ramp. A fall is the hip
%   reaching the ground, or no heel strike within MaxTime. A walker
%   starts at the gait's post-impact state; its first footfall is drawn
%   like every other. "Steps before the fall" counts completed heel
%   strikes. After a footfall at dh ~= 0 the legs are no longer mirrored
%   (cos q0 - cos q1 = -dh/L just after the impact).
%
%   terrain is a struct; terrain.gait is a guess [stance angle; stance
%   rate; swing rate] of the period-one gait, refined by Newton (absent or
%   []: the walker's own gait, as 'fixedpoint' with x0 = [] finds it; the
%   error says where it was lost); the other fields by analysis (defaults
%   in brackets; any other field is an error). Every height, sigma, dh,
%   the survival set, its scan and tol, is a length in L's unit (m when L
%   is in m), not a multiple of L:
%   'walkers'      Monte Carlo: sigma, walkers (how many), seed [1], first
%                  (index of the first walker) [1]. Walker i's footfalls
%                  come from a Philox stream keyed by (seed, i), so the
%                  result is the same bits on any number of threads or
%                  machines, and walkers a..b of one run equal the run of
%                  walkers a..b. Returns steps (1-by-n, steps before the
%                  fall; MaxSteps when censored: still walking at
%                  MaxSteps), fell (1-by-n), mean, stderr (of the mean),
%                  ci (its 95% interval), estimate, note, falls,
%                  censored, steps_walked (heel strikes of all walkers),
%                  survival (survival(k+1): fraction with at least k
%                  steps), gait, grazing (1-by-n logical: some swing of
%                  the walker's walk grazed, see Grazing contacts), grazed
%                  (the walkers that grazed), stats. estimate names the mean: 'sample
%                  mean' when no walk was censored (ci: mean +- 1.96
%                  stderr); else 'constant fall rate (steps walked /
%                  falls)', the mean of a geometric number of steps
%                  (a constant fall probability per step) fitted to the
%                  censored walks, stderr sqrt(mean (mean + 1) / falls)
%                  and the exact Poisson interval of the fall rate; NaN
%                  with the lower bound alone when no walker fell. A
%                  censored walk never counts MaxSteps as its steps
%                  before the fall. note: a sentence when more than 5%
%                  of the walks were censored (raise MaxSteps), else ''
%                  (terrain_walkers raises MaxSteps itself and warns)
%   'replay'       one walker's walk: sigma, seed [1], walker (its index)
%   'heights'      a walk over the fixed footfalls dh (a vector, one per
%                  step). replay and heights return reason, steps, dh (the
%                  footfalls met, and the one it fell on), per heel strike
%                  period, ahead, half_angle, qminus, qplus (5-by-n), lost;
%                  tend, qend, gait, grazing (per heel strike, logical),
%                  grazed (swings that grazed, the one that ended the walk
%                  too), stats
%   'largest'      the survival set of single steps from the gait: one
%                  footfall dh, then the ramp; survived when the walker
%                  does not fall within MaxSteps steps. scan [-0.1 0.1
%                  1e-4]*L ([from to step], m): every dh = k*step
%                  between from and to is walked (on every core); each
%                  edge between a survived and a fatal neighbour is
%                  bisected to tol [1e-6*L] (m). A gap of falls narrower
%                  than the step can be missed (at 3 degrees one is
%                  1.3e-4 L wide). Returns survived (the intervals,
%                  rows [low high] in order), down (< 0) and up (> 0),
%                  the edges of the interval around zero (every smaller
%                  step survives: not the largest step survived, which
%                  may lie beyond a gap of falls), farthest_down,
%                  farthest_up (the largest steps survived anywhere in
%                  the scan), scan, down_return_steps, up_return_steps,
%                  small_return_steps (steps back at the gait after down,
%                  up and 1e-3 L down; -1 if not within MaxSteps), and
%                  return_tol: back at the gait means every number of
%                  the post-impact state, both angles (rad) and both
%                  rates (rad/s), within return_tol = 1e-6 L of the
%                  gait's (the max norm over the four). reason: why the
%                  interval around zero is not inside the scan, if so
%   'sensitivity'  the gait sensitivity norm for one footfall dh at the
%                  first step, step time and step length as gait
%                  indicators, from the linearised terrain step map (the
%                  variational equations with the contact-time
%                  correction), summed over steps [200], the disturbed
%                  step (onto dh) included: norm, norm_after (the same
%                  without the disturbed step), period_norm (s per unit
%                  dh), length_norm (m per unit
%                  dh), period_response, length_response (per step), A
%                  (4-by-4: d post-impact state / d post-impact state), B
%                  (d post-impact state / d dh), period, step_length
%   'markov'       the mean first-passage time from a Markov chain on the
%                  step map: sigma, nodes [16000 below sigma = 1.75e-3 L,
%                  4000 above], heights [24], explorers [512],
%                  explore_steps (of each explorer) [1000], seed [1]. The chain's state is the walker at
%                  mid-swing (legs crossing: three numbers, each step once);
%                  its mesh is drawn evenly from the states that explorer
%                  walkers visit, each node's transitions come from the step
%                  map at `heights` footfalls with the boundary between
%                  surviving and falling footfalls bisected, survivors go to
%                  the nearest node, the fall is absorbing. Returns lambda2
%                  (largest eigenvalue without the fall), mfpt = 1/(1 -
%                  lambda2) (metastable mean steps before the fall),
%                  mean_from_gait (mean steps before the fall of a walker
%                  starting at the gait: what 'walkers' measures),
%                  distribution (metastable, over the nodes), nodes (3-by-N),
%                  visited, nonzeros, transitions, build_seconds,
%                  eigen_seconds, solve_seconds, megabytes, and the
%                  mesh's adequacy: off_mesh (probability per step that
%                  the metastable walker survives onto a state 8 cells
%                  or more from every node, outside the visited states)
%                  and adequate: the chain solved again on the refined
%                  mesh (twice the nodes, the same explorers) moves the
%                  mean steps from the gait by at most ChainTol of the
%                  refined one's (change), the refinement holds the nodes
%                  it wanted, and on both meshes off_mesh is at most a
%                  quarter of the fall per step, 1 - lambda2; note says
%                  when not (the chain cannot be trusted there) and
%                  to_raise which setting to raise ('nodes', 'explorers'
%                  or 'explorers and nodes'). With ChainRefine r a mesh
%                  that is not adequate is replaced by its refinement up
%                  to r times; the figures are the last mesh checked
%                  (nodes_wanted, explorers), with its refinement's
%                  (refined_mean_from_gait, refined_mfpt,
%                  refined_off_mesh, refined_nodes_wanted,
%                  refined_nodes, refined_explorers), refinements (meshes
%                  solved after the first) and chain_seconds. Where the chain cannot
%                  resolve the fall (1 - lambda2 below 1e-9, lambda2
%                  outside [0, 1)), the mean is negative or not finite,
%                  or a solver did not converge, lambda2, mfpt and
%                  mean_from_gait are NaN and reason says what happened
%                  and what to change; never 'completed'
%   Errors: unknown terrain analysis / unknown terrain field '...' /
%   terrain.X is missing / must be a real number / must lie between A and
%   B / must be a whole number / must be a vector of ... real doubles.
%
% See also walk_step, find_fixed_point, sweep_slope, basin_cells, basin_map, terrain_walkers.

% SPDX-License-Identifier: BSD-3-Clause
