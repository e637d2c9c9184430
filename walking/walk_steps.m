function [steps, reason, q] = walk_steps(walker, q0, nmax, opts)
% WALK_STEPS  Walk up to nmax steps, or until the walker stops or falls.
%
%   [steps, reason, q] = walk_steps(walker, q0, nmax, opts)
%
%   steps   struct array of the step records of walk_step, one per
%           completed heel strike; a final record with ok = false is
%           appended when the walker fell or found no contact
%   reason  'completed', or why the walk ended ('fell', 'rolled over',
%           'no contact', 'kinetic energy gained')
%   q       the state the walk ended in (post-impact after the last step)
%
%   The parameters are read from the globals (walker_set_globals). For the
%   spatial walker every heel strike negates the global w; the value the
%   caller had is restored when the walk ends, also after an error.
%   opts.OnStep(k, st), when set, is called after every step.

  if nargin < 4
    opts = walk_options();
  end
  if strcmp(walker.kind, 'spatial')
    global w
    w_caller = w;
    restore = onCleanup(@() restore_w(w_caller));
  end
  q = q0(:);
  steps = [];
  reason = 'completed';
  for k = 1:nmax
    st = walk_step(walker, q, opts);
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
  end
end

function restore_w(value)
  global w
  w = value;
end
