function [steps, reason, q, walker] = walk_steps(walker, q0, nmax, varargin)
% WALK_STEPS  Walk up to nmax steps, or until the walker stops or falls.
%
%   [steps, reason, q, walker] = walk_steps(walker, q0, nmax, opts)
%
%   walker  planar_walker or spatial_walker record, q0 its state
%   opts    a walk_options record, a partial struct of its fields, or
%           name/value pairs (see walk_step)
%
%   steps   struct array of the step records of walk_step, one per
%           completed heel strike; a final record with ok = false is
%           appended when the walker fell or found no contact
%   reason  'completed', or why the walk ended ('fell', 'rolled over',
%           'no contact': the words of walk_step)
%   q       the state the walk ended in (post-impact after the last step)
%   walker  the walker that state belongs to: for the spatial walker the
%           hip width w is negated at every heel strike (st.w_next)
%
%   The parameters are those of the walker record: the model's globals are
%   set from it for the walk and given back the caller's values when it
%   ends, also after an error (walker_use_globals).
%   opts.OnStep(k, st), when set, is called after every step.

% SPDX-License-Identifier: BSD-3-Clause

  opts = tavik_internal.read_options('walk_steps', struct(), varargin);
  tavik_internal.walker_check('walk_steps', walker, 'model');
  q0 = tavik_internal.walker_state('walk_steps', walker, q0, 'full', 'q0');
  restore_globals = walker_use_globals(walker); %#ok<NASGU>
  q = q0(:);
  steps = [];
  reason = 'completed';
  for k = 1:nmax
    [st, next] = walk_step(walker, q, opts);
    if isempty(steps)
      steps = st;
    else
      steps(end + 1) = st; %#ok<AGROW>
    end
    if ~isempty(opts.OnStep)
      opts.OnStep(k, st);
    end
    if ~st.ok
      reason = st.reason;
      q = st.qend;
      return;
    end
    q = st.qplus;
    walker = next;
  end
end
