function walker = planar_walker(varargin)
% PLANAR_WALKER  Describe the planar compass-gait walker for the walking loop.
%
%   walker = planar_walker()                    5 kg legs, 10 kg hip, 1 m, 3 deg
%   walker = planar_walker('slope', 4*pi/180, 'Model', @tavik2_peer, ...)
%
%   Name/value pairs override the parameters M, Mp, g, L, alpha, slope, c
%   (the globals the model reads) and 'Model', the function handle (or
%   the name) of the model, called as (t, q) and (q, flag); it defaults to
%   the tavik2 plug-in. The record is plain data: the walking loop's entry
%   points set the model's globals from it for each run and give the
%   caller's values back afterwards (walker_use_globals).
%
%   Every parameter must be a finite real number, and slope and alpha are
%   angles in radians of at most 30 degrees (pi/6) either way: a slope of
%   2.5 (degrees given by mistake) is an error that says so. The model is
%   looked for when the walker is used, not here: without the plug-ins on
%   the path a function that walks says "run make plugins and addpath
%   build/mex".
%
%   State q = [stance angle; swing angle; stance rate; swing rate; aux].
%   Leg angles are measured from the ramp normal, positive down the ramp.

% SPDX-License-Identifier: BSD-3-Clause

  walker.kind = 'planar';
  walker.model = @tavik2;
  walker.nstate = 5;
  walker.params = tavik_internal.walker_defaults('planar');
  walker = apply_overrides(walker, varargin);
  tavik_internal.walker_check('planar_walker', walker);
  walker.leg = walker.params.L;
  % the gait's post-impact state is fixed by (stance angle, stance rate,
  % swing rate): at heel strike the legs are mirrored, and the aux rate
  % decays to zero on its own, coupled to nothing
  walker.reduce = @(q) [q(1); q(3); q(4)];
  walker.expand = @(x) [x(1); -x(1); x(2); x(3); 0];
end

function walker = apply_overrides(walker, args)
  if mod(numel(args), 2) ~= 0
    error('planar_walker: expected name/value pairs');
  end
  for k = 1:2:numel(args)
    name = args{k};
    if strcmpi(name, 'Model')
      walker.model = model_handle(args{k + 1});
    elseif isfield(walker.params, name)
      walker.params.(name) = args{k + 1};
    else
      error('planar_walker: unknown parameter ''%s''', name);
    end
  end
end

function f = model_handle(model)
  % a name becomes a handle here, where the record is made: a parallel task
  % that makes its walker itself then never holds a handle to a plug-in
  if ischar(model)
    tavik_internal.check_model_name('planar_walker', model, 'tavik2');
    f = str2func(model);
  else
    f = model;
  end
end
