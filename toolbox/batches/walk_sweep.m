function results = walk_sweep(varargin)
% WALK_SWEEP  The planar walker's attractor at many slopes, in parallel if possible.
%
%   results = walk_sweep(walker, slopes, guesses)
%   results = walk_sweep(walker, slopes, guesses, opts)   or (..., name, value, ...)
%   results = walk_sweep(slopes, guesses, opts)           the default walker (old form)
%
%   walker   the planar walker record (planar_walker); every parameter but
%            the slope is the record's own. The old form walks
%            planar_walker() with its defaults and the model opts.Model
%   slopes   slope angles (rad)
%   guesses  reduced start states, one column per slope (see sweep_slope),
%            or one column for all
%   opts     a walk_options record, a partial struct of its fields, or
%            name/value pairs: the options of sweep_slope, plus
%              Workers      processes for parcellfun (nproc); 1 runs serially
%              Progress     'terminal': one progress line rewritten in
%                           place; 'lines': a whole line now and then,
%                           for a log; false: none; default: 'terminal'
%                           when the output is a terminal. Each line
%                           gives the slopes done, the time so far and an
%                           estimate of the time left
%
%   Uses parcellfun from Octave's parallel package when it can be loaded,
%   and a serial loop otherwise. results is a struct array as returned by
%   sweep_slope, in the order of slopes.
%
%   Each task makes its own walker record from the walker's parameters
%   and the model's name, so the workers, which do not share the caller's
%   globals, set them from that record, and no task holds a handle to a
%   plug-in (see sweep_slope). A walk that settles on an unstable fixed
%   point is walked again off it (see sweep_slope): the attractor of
%   every slope is a stable one.
%
%   On the native engine (the tavik2 plug-in as the model, see use_engine)
%   all slopes run in one call on Workers threads (every core by default),
%   with the same results for any number of threads and the engine's
%   progress lines. Across machines: cluster_sweep (over SSH or Slurm).

% SPDX-License-Identifier: BSD-3-Clause

  [walker, slopes, guesses, args] = parse_inputs(varargin);
  % sweep_slope's defaults, so that the tasks and the engine read the same record
  defaults = struct('Block', 32, 'RepeatTol', 1e-7, 'MaxSteps', 512, 'RelTol', 1e-9, ...
                    'AbsTol', 1e-10);
  opts = tavik_internal.read_options('walk_sweep', defaults, args);
  if isempty(walker)
    model = @tavik2;
    if isfield(opts, 'Model') && ~isempty(opts.Model)
      model = opts.Model;
    end
    walker = planar_walker('Model', model);
  end
  tavik_internal.walker_check('walk_sweep', walker, 'planar', 'model');
  slopes = slopes(:)';
  n = numel(slopes);
  for k = 1:n
    walker_with(walker, 'slope', slopes(k), 'walk_sweep');
  end
  if size(guesses, 1) ~= 3 || ~any(size(guesses, 2) == [1, n])
    error(['walk_sweep: the guesses must be 3-by-%d, one reduced post-impact start [stance ' ...
           'angle; stance rate; swing rate] per slope (or 3-by-1 for all), not %d-by-%d'], n, ...
          size(guesses, 1), size(guesses, 2));
  end
  if size(guesses, 2) == 1
    guesses = repmat(guesses, 1, n);
  end
  if use_engine(walker.model, opts)
    results = engine_sweep(walker, slopes, guesses, opts);
    return;
  end
  args = cell(1, n);
  for k = 1:n
    args{k} = {slopes(k), guesses(:, k)};
  end
  task_opts = rmfield_if(opts, {'Workers', 'Progress', 'OnStep'});
  in_place = tavik_internal.stdout_is_terminal();
  quiet = false;
  if isfield(opts, 'Progress') && ~isempty(opts.Progress)
    if ischar(opts.Progress)
      in_place = strcmp(opts.Progress, 'terminal');
    else
      quiet = ~opts.Progress;
    end
  end
  % The parallel package keeps the last task until Octave exits; a task holding a handle to a
  % MEX function then outlives Octave's plug-in loader and crashes its shutdown. The workers get
  % the model by name, and the walker by its parameters, instead.
  model = walker.model;
  if isa(model, 'function_handle')
    model = func2str(model);
  end
  task_opts.Model = model;
  params = walker.params;
  task = @(a) sweep_slope(params, a{1}, a{2}, task_opts);

  was_loaded = exist('OCTAVE_VERSION', 'builtin') && exist('parcellfun', 'file') > 0;
  have_parallel = exist('OCTAVE_VERSION', 'builtin') && load_parallel();
  if have_parallel && ~was_loaded
    % leave the package as found
    unload = onCleanup(@() pkg('unload', 'parallel'));
  end
  workers = nproc_safe();
  if isfield(opts, 'Workers') && ~isempty(opts.Workers)
    workers = opts.Workers;
  end
  if have_parallel && workers > 1
    fprintf('sweep: %d slopes on %d processes (parcellfun)\n', n, workers);
    % in batches of a few slopes per process, a progress line after each: rewritten in place
    % on a terminal, a whole line for a log
    results = cell(1, n);
    clock = tic;
    batch = 4 * workers;
    for first = 1:batch:n
      ix = first:min(first + batch - 1, n);
      results(ix) = parcellfun(workers, task, args(ix), 'UniformOutput', false, ...
                               'VerboseLevel', 0, 'ErrorHandler', @failed_slope);
      if quiet
        continue;
      elseif in_place
        fprintf('\r%-72s', tavik_internal.progress_line('sweep', ix(end), n, 'slopes', toc(clock)));
      else
        fprintf('%s\n', tavik_internal.progress_line('sweep', ix(end), n, 'slopes', toc(clock)));
      end
    end
    if in_place && ~quiet
      fprintf('\n');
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
      if quiet
        continue;
      elseif in_place
        % the whole line rewritten, padded over a longer one before it
        fprintf('\r%-72s', tavik_internal.progress_line('sweep', k, n, 'slopes', toc(clock)));
      else
        fprintf('%s\n', tavik_internal.progress_line('sweep', k, n, 'slopes', toc(clock)));
      end
    end
    if in_place && ~quiet
      fprintf('\n');
    end
  end
end

function results = engine_sweep(walker, slopes, guesses, opts)
  % every slope in one call of the engine, on its worker threads
  if isfield(opts, 'Workers') && ~isempty(opts.Workers)
    opts.Threads = opts.Workers;
  end
  quiet = isfield(opts, 'Progress') && ~isempty(opts.Progress) && ~ischar(opts.Progress) && ...
          ~opts.Progress;
  if ~quiet
    fprintf('sweep: %d slopes on the native engine, %s\n', numel(slopes), ...
            thread_note(opts.Threads));
  end
  clock = tic;
  e = tavik_internal.call_engine('walk_sweep', 'sweep', walker.kind, walker.params, 'slope', slopes(:)', guesses, ...
                 engine_options(opts));
  % the engine's own progress lines are whole lines, its final one among them once it printed
  % any; a run that ended before the engine's first report (ProgressInterval, 1 s, and not
  % before its first look at the batch, 0.1 s in) printed none: its one final line, as the other
  % loops print it
  interval = 1;
  if isfield(opts, 'ProgressInterval') && ~isempty(opts.ProgressInterval)
    interval = opts.ProgressInterval;
  end
  interval = max(interval, 0.1);
  seconds = toc(clock);
  if ~quiet && seconds < interval
    fprintf('%s\n', tavik_internal.progress_line('sweep', numel(slopes), numel(slopes), 'slopes', seconds));
  end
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

function [walker, slopes, guesses, args] = parse_inputs(in)
  if numel(in) >= 3 && isstruct(in{1}) && isfield(in{1}, 'kind')
    walker = in{1};
    slopes = in{2};
    guesses = in{3};
    args = in(4:end);
  elseif numel(in) >= 2 && isnumeric(in{1})
    walker = [];   % the old form: the default walker
    slopes = in{1};
    guesses = in{2};
    args = in(3:end);
  else
    error('walk_sweep: use walk_sweep(walker, slopes, guesses, opts)');
  end
  if isempty(slopes) || ~isnumeric(slopes) || ~isreal(slopes) || any(~isfinite(slopes(:)))
    error('walk_sweep: the slopes must be a non-empty vector of finite angles (rad)');
  end
end
