function yes = use_engine(model, opts)
% USE_ENGINE  Whether the walking library runs a model on the native engine.
%
%   yes = use_engine(model, opts) for a model handle or name (walker.model,
%   or the Model option of sweep_slope) and an options record with an
%   optional field Loop. The engine (tavik_walk) evaluates the very
%   equations of the tavik2 and tavik3 plug-ins, so it applies to those
%   two models only; other models (the .m peers) always run on ode45. The
%   model 'tavik_walk' (planar_ab_walker's, which has no plug-in) is the
%   engine itself: Loop 'ode45' is an error for it.
%
%   Loop 'ode45' selects the library's own ode45 loop and 'engine' insists
%   on the engine (an error when it is not built or does not apply); an
%   empty or missing Loop takes the environment variable TAVIK_LOOP, and
%   the engine when that is empty too and the engine is built.

% SPDX-License-Identifier: BSD-3-Clause

  loop = '';
  if nargin > 1 && isstruct(opts) && isfield(opts, 'Loop') && ~isempty(opts.Loop)
    loop = opts.Loop;
  elseif ~isempty(getenv('TAVIK_LOOP'))
    loop = getenv('TAVIK_LOOP');
  end
  if ~any(strcmp(loop, {'', 'engine', 'ode45'}))
    error('use_engine: Loop must be ''engine'', ''ode45'' or empty, not ''%s''', loop);
  end
  if isa(model, 'function_handle')
    model = func2str(model);
  end
  model = strrep(model, '@', '');
  applies = any(strcmp(model, {'tavik2', 'tavik3'}));
  built = exist('tavik_walk', 'file') == 3;
  if strcmp(model, 'tavik_walk')
    if strcmp(loop, 'ode45')
      error(['use_engine: the planar_ab walker has no model plug-in for the ode45 loop ' ...
             '(Loop ''ode45''): it walks on the native engine only (tavik_walk)']);
    end
    if ~built
      error('use_engine: the planar_ab walker walks on tavik_walk, which is not built (make plugins)');
    end
    yes = true;
    return;
  end
  switch loop
    case 'ode45'
      yes = false;
    case 'engine'
      if ~built
        error('use_engine: Loop ''engine'' asked for, but tavik_walk is not built (make plugins)');
      end
      if ~applies
        error('use_engine: the engine runs the tavik2 and tavik3 models only, not %s', model);
      end
      yes = true;
    otherwise
      yes = built && applies;
  end
end
