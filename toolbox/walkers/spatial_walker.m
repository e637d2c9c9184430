function walker = spatial_walker(varargin)
% SPATIAL_WALKER  Describe the spatial compass-gait walker for the walking loop.
%
%   walker = spatial_walker()                   5 kg legs, 10 kg hip, 1 m, w = 0.1
%   walker = spatial_walker('w', 0.15, 'Model', @tavik3_peer)
%
%   Name/value pairs override the parameters M, Mp, g, l, slope, w (the
%   globals the model reads)
%   and 'Model', the function handle (or the name) of the model, called as
%   (t, q) and (q, flag); it defaults to the tavik3 plug-in. The walking
%   loop's entry points set the model's globals from the record for each
%   run and give the caller's values back afterwards (walker_use_globals).
%
%   Every parameter must be a finite real number (slope, an angle in
%   radians, at most 30 degrees either way).
%
%   slope is the ramp, descending along the walker's fore-aft axis x
%   (0, the default: level ground). The tavik3 plug-in itself is on level
%   ground and only requires slope to exist; the engine (tavik_walk, which
%   walk_step and walk_steps use when it is built) walks the walker down
%   the ramp. A nonzero slope on the ode45 loop is an error, not ignored.
%
%   State q = [roll; stance angle; inter-leg angle; their rates]. After
%   each heel strike the model describes the laterally mirrored walker,
%   so each step's walker has the hip width w of the one before negated
%   (the second output of walk_step).

% SPDX-License-Identifier: BSD-3-Clause

  walker.kind = 'spatial';
  walker.model = @tavik3;
  walker.nstate = 6;
  walker.params = tavik_internal.walker_defaults('spatial');
  if mod(numel(varargin), 2) ~= 0
    error('spatial_walker: expected name/value pairs');
  end
  for k = 1:2:numel(varargin)
    name = varargin{k};
    if strcmpi(name, 'Model')
      walker.model = varargin{k + 1};
      if ischar(walker.model)
        % made into a handle here, where the record is made (see planar_walker)
        tavik_internal.check_model_name('spatial_walker', walker.model, 'tavik3');
        walker.model = str2func(walker.model);
      end
    elseif isfield(walker.params, name)
      walker.params.(name) = varargin{k + 1};
    else
      error('spatial_walker: unknown parameter ''%s''', name);
    end
  end
  tavik_internal.walker_check('spatial_walker', walker);
  walker.leg = walker.params.l;
  % no reduced gait coordinates (on level ground the walker runs down)
  walker.reduce = @(q) q(:);
  walker.expand = @(x) x(:);
end
