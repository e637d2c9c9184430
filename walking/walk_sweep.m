function results = walk_sweep(slopes, guesses, opts)
% WALK_SWEEP  The planar walker's attractor at many slopes, in parallel if possible.
%
%   results = walk_sweep(slopes, guesses, opts)
%   slopes   slope angles (rad)
%   guesses  reduced start states, one column per slope (see sweep_slope)
%   opts     options of sweep_slope, plus
%              Workers      processes for parcellfun (nproc); 1 runs serially
%              Connections  a connection set from pconnect (parallel
%                           package): the slopes then run on those
%                           machines with netcellfun
%
%   On the native engine (the tavik2 plug-in as the model, see use_engine)
%   all slopes run in one call on Workers threads (every core by default),
%   with the same results for any number of threads; with Connections each
%   machine's tasks run sweep_slope, which uses the engine there.
%   Otherwise uses parcellfun from Octave's parallel package when it can
%   be loaded, and a serial loop with a progress line otherwise. results
%   is a struct array as returned by sweep_slope, in the order of slopes.

  if nargin < 3
    opts = struct();
  end
  n = numel(slopes);
  model = @tavik2;
  if isfield(opts, 'Model')
    model = opts.Model;
  end
  if use_engine(model, opts) && ~(isfield(opts, 'Connections') && ~isempty(opts.Connections))
    results = engine_sweep(slopes, guesses, opts);
    return;
  end
  args = cell(1, n);
  for k = 1:n
    args{k} = {slopes(k), guesses(:, k)};
  end
  task_opts = rmfield_if(opts, {'Workers', 'Connections'});
  % The parallel package keeps the last task until Octave exits; a task holding a handle to a
  % MEX function then outlives Octave's plug-in loader and crashes its shutdown. The workers get
  % the model by name instead.
  if isfield(task_opts, 'Model') && isa(task_opts.Model, 'function_handle')
    task_opts.Model = func2str(task_opts.Model);
  end
  task = @(a) sweep_slope(a{1}, a{2}, task_opts);

  was_loaded = exist('OCTAVE_VERSION', 'builtin') && exist('parcellfun', 'file') > 0;
  have_parallel = exist('OCTAVE_VERSION', 'builtin') && load_parallel();
  if have_parallel && ~was_loaded
    % leave the package as found
    unload = onCleanup(@() pkg('unload', 'parallel'));
  end
  workers = nproc_safe();
  if isfield(opts, 'Workers')
    workers = opts.Workers;
  end
  if have_parallel && isfield(opts, 'Connections') && ~isempty(opts.Connections)
    fprintf('sweep: %d slopes on %d machines (netcellfun)\n', n, numel(opts.Connections));
    results = netcellfun(opts.Connections, task, args, 'UniformOutput', false);
    results = [results{:}];
  elseif have_parallel && workers > 1
    fprintf('sweep: %d slopes on %d processes (parcellfun)\n', n, workers);
    results = parcellfun(workers, task, args, 'UniformOutput', false, ...
                         'VerboseLevel', 1, 'ErrorHandler', @failed_slope);
    results = [results{:}];
    % a slope whose worker failed is walked again here
    for k = find(strcmp({results.reason}, 'worker error'))
      fprintf('sweep: slope %.3f deg again, serially\n', slopes(k) * 180 / pi);
      results(k) = task(args{k});
    end
  else
    if ~have_parallel
      fprintf('sweep: parallel package not available, %d slopes serially\n', n);
    end
    results = [];
    clock = tic;
    for k = 1:n
      r = task(args{k});
      if isempty(results)
        results = r;
      else
        results(end + 1) = r; %#ok<AGROW>
      end
      fprintf('\rsweep: %d/%d slopes, %.0f s', k, n, toc(clock));
    end
    fprintf('\n');
  end
end

function results = engine_sweep(slopes, guesses, opts)
  % every slope in one call of the engine, on its worker threads
  defaults = struct('Block', 32, 'RepeatTol', 1e-7, 'MaxSteps', 512, 'RelTol', 1e-9, ...
                    'AbsTol', 1e-10, 'Threads', 0);
  names = fieldnames(defaults);
  for k = 1:numel(names)
    if ~isfield(opts, names{k})
      opts.(names{k}) = defaults.(names{k});
    end
  end
  if isfield(opts, 'Workers')
    opts.Threads = opts.Workers;
  end
  walker = planar_walker();
  fprintf('sweep: %d slopes on the native engine, %s\n', numel(slopes), ...
          thread_note(opts.Threads));
  e = tavik_walk('sweep', 'planar', walker.params, 'slope', slopes(:)', guesses, ...
                 engine_options(opts));
  results = struct('slope', num2cell(e.values), 'angles', num2cell(e.angles, 1), ...
                   'steps', num2cell(e.steps), 'settled', num2cell(e.settled), ...
                   'period', num2cell(e.period), 'reason', e.reason);
end

function note = thread_note(threads)
  if threads == 0
    note = sprintf('%d threads (every core)', nproc_safe());
  else
    note = sprintf('%d threads', threads);
  end
end

function r = failed_slope(err, a)
  r = struct('slope', a{1}, 'angles', nan(32, 1), 'steps', 0, ...
             'settled', false, 'period', NaN, 'reason', 'worker error');
  fprintf(2, 'sweep: slope %.3f deg failed in a worker: %s\n', a{1} * 180 / pi, err.message);
end

function ok = load_parallel()
  ok = false;
  try
    pkg('load', 'parallel');
    ok = exist('parcellfun', 'file') > 0;
  catch
    ok = false;
  end
end

function n = nproc_safe()
  try
    n = nproc();
  catch
    n = 1;
  end
end

function s = rmfield_if(s, names)
  for k = 1:numel(names)
    if isfield(s, names{k})
      s = rmfield(s, names{k});
    end
  end
end
