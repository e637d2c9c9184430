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
%              Progress     'terminal': one progress line rewritten in
%                           place; 'lines': a whole line now and then,
%                           for a log; default: 'terminal' when the
%                           output is a terminal
%
%   Uses parcellfun from Octave's parallel package when it can be loaded,
%   and a serial loop otherwise. results is a struct array as returned by
%   sweep_slope, in the order of slopes.
%
%   Each task makes its own walker record from the model's name, so the
%   workers, which do not share the caller's globals, set them from that
%   record, and no task holds a handle to a plug-in (see sweep_slope).
%
%   On the native engine (the tavik2 plug-in as the model, see use_engine)
%   all slopes run in one call on Workers threads (every core by default),
%   with the same results for any number of threads and the engine's
%   progress lines; with Connections each machine's tasks run sweep_slope,
%   which uses the engine there.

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
  task_opts = rmfield_if(opts, {'Workers', 'Connections', 'Progress'});
  in_place = stdout_is_terminal();
  if isfield(opts, 'Progress')
    in_place = strcmp(opts.Progress, 'terminal');
  end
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
    if in_place
      % parcellfun's own progress line, rewritten in place
      results = parcellfun(workers, task, args, 'UniformOutput', false, ...
                           'VerboseLevel', 1, 'ErrorHandler', @failed_slope);
    else
      % in batches of a few slopes per process, a line after each
      results = cell(1, n);
      clock = tic;
      batch = 4 * workers;
      for first = 1:batch:n
        ix = first:min(first + batch - 1, n);
        results(ix) = parcellfun(workers, task, args(ix), 'UniformOutput', false, ...
                                 'VerboseLevel', 0, 'ErrorHandler', @failed_slope);
        fprintf('sweep: %d/%d slopes, %.0f s\n', ix(end), n, toc(clock));
      end
    end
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
      if in_place
        fprintf('\rsweep: %d/%d slopes, %.0f s', k, n, toc(clock));
      else
        fprintf('sweep: %d/%d slopes, %.0f s\n', k, n, toc(clock));
      end
    end
    if in_place
      fprintf('\n');
    end
  end
end

function results = engine_sweep(slopes, guesses, opts)
  % every slope in one call of the engine, on its worker threads
  defaults = struct('Block', 32, 'RepeatTol', 1e-7, 'MaxSteps', 512, 'RelTol', 1e-9, ...
                    'AbsTol', 1e-10, 'Threads', 0);
  opts = with_defaults(opts, defaults);
  if isfield(opts, 'Workers')
    opts.Threads = opts.Workers;
  end
  walker = planar_walker();
  fprintf('sweep: %d slopes on the native engine, %s\n', numel(slopes), ...
          thread_note(opts.Threads));
  clock = tic;
  e = tavik_walk('sweep', 'planar', walker.params, 'slope', slopes(:)', guesses, ...
                 engine_options(opts));
  % the engine's own progress lines are whole lines; the last one, as the other loops print it
  fprintf('sweep: %d/%d slopes, %.1f s\n', numel(slopes), numel(slopes), toc(clock));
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
