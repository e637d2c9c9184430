% The client side of the simulated cluster (tests/cluster/run.sh): one case per call.
%
%   octave-cli --no-history --norc client.m CASE WORK KEY HOSTS [RESULTS]
%
% CASE is reference (both batches on this machine, into WORK/reference.bin), sweep or grid
% (the batch on the servers HOSTS, comma-separated, with the key file KEY, results into
% RESULTS; compared bit for bit with the reference). The last line printed is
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
  save('-binary', reference_file, 'reference');
  fprintf('reference: %d sweep tasks, %d grid tasks on this machine\n', numel(sweep.args), ...
          numel(grid.args));
  exit(0);
end

[key, hosts, results_dir] = deal(args{3:5});
opts = cluster_options('Credentials', key, 'Slots', 2, 'RemoteRoot', fullfile(work, 'repo'), ...
                       'Results', results_dir, 'HeartbeatInterval', 1, 'HeartbeatTimeout', 4);
if numel(args) >= 6 && strcmp(args{6}, 'plain')
  opts.Transport = 'plain-unauthenticated';
end
jobs = struct('sweep', sweep, 'grid', grid);
job = jobs.(mode);
try
  [results, report] = cluster_run(strsplit(hosts, ','), job, opts);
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
