% The client side of the simulated cluster (tests/cluster/run.sh): one case per call.
%
%   octave-cli --no-history --norc client.m CASE WORK KEY HOSTS [RESULTS]
%
% CASE is reference (every batch on this machine, into WORK/reference.bin), sweep, grid or
% basin (the batch on the servers HOSTS, comma-separated, with the key file KEY, results into
% RESULTS; compared bit for bit with the reference). The basin runs where the native engine is
% built (basin_cells and tavik_walk); its reference is one local basin_cells call over all
% the starts, which the cluster cuts into tasks. The last line printed is
% "result: same as the local run" or "result: DIFFERENT from the local run"; the exit status
% is 0 only for the first. Errors of the run exit with status 3.
1;

function [sweep, grid] = test_jobs()
  % small batches: a few slopes of the sweep, a 2-by-2 gait map, a few steps each
  deg = pi / 180;
  slopes = (3.0:0.1:4.1) * deg;
  guesses = repmat([-0.27; 1.09; 0.38], 1, numel(slopes));
  sweep = cluster_sweep_job(slopes, guesses, struct('Block', 4, 'MaxSteps', 8, 'Model', 'tavik2'));
  gait_opts = struct('RelTol', 1e-9, 'AbsTol', 1e-10, 'NewtonTol', 1e-8, 'MaxNewton', 1, ...
                     'Model', 'tavik2');
  grid = cluster_grid_job([3 3.5] * deg, [2 2.5], [-0.27; 1.09; 0.38], gait_opts);
end

function [params, X, opts] = test_basin()
  % 24 starts around the 3 degree gait, in 3 tasks of 8
  walker = planar_walker();
  params = walker.params;
  [a, r] = ndgrid(-0.27 + (-0.02:0.01:0.03), 1.09 + [-0.2 0 0.2 0.4]);
  X = [a(:)'; r(:)'; 0.38 * ones(1, numel(a))];
  opts = struct('MaxSteps', 30, 'Threads', 1);
end

function yes = have_basin()
  yes = exist('basin_cells', 'file') > 0 && exist('tavik_walk', 'file') > 0;
end

function same = bits_equal(a, b)
  % equal to the last bit: doubles compared as their 64-bit patterns (so -0 differs from 0)
  same = strcmp(class(a), class(b)) && isequal(size(a), size(b));
  if ~same
    return;
  end
  if isstruct(a)
    same = isequal(fieldnames(a), fieldnames(b));
    for k = 1:numel(a)
      for f = fieldnames(a)'
        same = same && bits_equal(a(k).(f{1}), b(k).(f{1}));
      end
    end
  elseif iscell(a)
    for k = 1:numel(a)
      same = same && bits_equal(a{k}, b{k});
    end
  elseif isfloat(a)
    same = isequal(typecast(real(a(:)), 'uint64'), typecast(real(b(:)), 'uint64')) && ...
           isequal(typecast(imag(a(:)), 'uint64'), typecast(imag(b(:)), 'uint64'));
  else
    same = isequal(a, b);
  end
end

args = argv();
[mode, work] = deal(args{1:2});
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(fullfile(root, 'walking'), fullfile(root, 'build', 'mex'));
[sweep, grid] = test_jobs();
reference_file = fullfile(work, 'reference.bin');

if strcmp(mode, 'reference')
  reference.sweep = cellfun(@(a) feval(sweep.fn, a{:}), sweep.args, 'UniformOutput', false);
  reference.grid = cellfun(@(a) feval(grid.fn, a{:}), grid.args, 'UniformOutput', false);
  basin_note = '';
  if have_basin()
    [params, X, bopts] = test_basin();
    reference.basin = basin_cells_task(params, X, bopts);
    basin_note = sprintf(', a basin of %d starts', size(X, 2));
  end
  save('-binary', reference_file, 'reference');
  fprintf('reference: %d sweep tasks, %d grid tasks%s on this machine\n', numel(sweep.args), ...
          numel(grid.args), basin_note);
  exit(0);
end

[key, hosts, results_dir] = deal(args{3:5});
opts = cluster_options('Credentials', key, 'Slots', 2, 'RemoteRoot', fullfile(work, 'repo'), ...
                       'Results', results_dir, 'HeartbeatInterval', 1, 'HeartbeatTimeout', 4);
if numel(args) >= 6 && strcmp(args{6}, 'plain')
  opts.Transport = 'plain-unauthenticated';
end
try
  if strcmp(mode, 'basin')
    [params, X, bopts] = test_basin();
    [results, report] = cluster_basin(strsplit(hosts, ','), params, X, opts, bopts, 8);
  else
    jobs = struct('sweep', sweep, 'grid', grid);
    [results, report] = cluster_run(strsplit(hosts, ','), jobs.(mode), opts);
  end
catch err
  fprintf('run stopped: %s\n', err.message);
  exit(3);
end
load(reference_file);
fprintf('computed %d, stored before %d, lost %d, rate %.3f tasks/s\n', report.computed, ...
        report.stored, numel(report.lost), report.rate);
fprintf('per server: %s\n', num2str(report.per_server));
if bits_equal(results, reference.(mode))
  fprintf('result: same as the local run\n');
  exit(0);
end
fprintf('result: DIFFERENT from the local run\n');
exit(1);
