function report(kernels_json, host_file, out_file, engine_file, engine_bench_file)
% REPORT  The benchmark table: kernels, host calls and the walk, as medians and ratios.
%
%   report(kernels_json, host_file, out_file) reads the kernel medians that tavik_kernels wrote
%   as JSON and the "key value" lines of host_calls, and writes one Markdown table with the
%   ratios and the targets to out_file, followed by the machine it was measured on (taken from
%   the environment variables BENCH_MACHINE_* that bench/run.sh sets).
%   report(..., engine_file, engine_bench_file) adds the walking engine: a table from the
%   "key value" lines of engine_calls (through the host, against the ode45 loop) and the text
%   that engine_bench printed (the engine alone).

% SPDX-License-Identifier: BSD-3-Clause

  kern = kernel_medians(kernels_json);
  host = host_results(host_file);

  rows = {};
  % the kernels: closed form (ours), the bare sin/cos/pow calls (floor), the pivoted solve (peer)
  ops = {'planar_dynamics', 'computePlanarDynamics'; 'planar_impact', 'computePlanarImpact';
         'planar_guard', 'computePlanarGuard'; 'spatial_dynamics', 'computeSpatialDynamics';
         'spatial_impact', 'computeSpatialImpact'; 'spatial_guard', 'computeSpatialGuard'};
  for k = 1:rows_of(ops)
    ours = kern([ops{k, 1} '/closed']);
    floor_ = kern([ops{k, 1} '/floor']);
    key = [ops{k, 1} '/pivoted'];
    if isKey(kern, key)
      peer = kern(key);
      target = 'closed < pivoted';
      met = yes_no(peer > ours);
    else
      peer = NaN;
      target = 'none (no system to solve)';
      met = '';
    end
    rows(end + 1, :) = {sprintf('kernel `%s` (ns)', ops{k, 2}), ours, floor_, peer, ...
                        target, met, ours / floor_}; %#ok<AGROW>
  end

  % the host calls: plug-in (ours), the minimal plug-in (floor), the .m function (peer)
  calls = {'tavik2', 's', 'tavik2(t, q)'; 'tavik2', 'i', 'tavik2(q, ''i'')';
           'tavik2', 'g', 'tavik2(q, ''g'')'; 'tavik3', 's', 'tavik3(t, q)';
           'tavik3', 'i', 'tavik3(q, ''i'')'; 'tavik3', 'g', 'tavik3(q, ''g'')'};
  for k = 1:rows_of(calls)
    base = sprintf('call/%s/%s/', calls{k, 1}, calls{k, 2});
    ours = host([base 'plugin']);
    floor_ = host([base 'floor']);
    peer = host([base 'peer']);
    over_floor = host([base 'plugin_over_floor']);
    met = yes_no(over_floor <= 1.05 && peer >= 8 * ours);
    rows(end + 1, :) = {sprintf('call `%s` (µs)', calls{k, 3}), ours, floor_, peer, ...
                        '≤ 1.05× floor, ≥ 8× faster than peer', met, over_floor}; %#ok<AGROW>
  end

  ours = host('walk/plugin_s');
  peer = host('walk/peer_s');
  rows(end + 1, :) = {'walk, 20 steps with `ode45` (s)', ours, NaN, peer, ...
                      '≥ 2× faster than peer', yes_no(peer >= 2 * ours), NaN};

  lines = {};
  lines{end + 1} = '| Measurement | ours | floor | peer | ours / floor | peer / ours | target | met |';
  lines{end + 1} = '|---|---:|---:|---:|---:|---:|---|---|';
  for k = 1:rows_of(rows)
    [ours, floor_, peer] = rows{k, 2:4};
    lines{end + 1} = sprintf('| %s | %s | %s | %s | %s | %s | %s | %s |', rows{k, 1}, ...
                             num(ours), num(floor_), num(peer), ratio(rows{k, 7}, 1, 3), ...
                             ratio(peer, ours, 2), rows{k, 5}, rows{k, 6}); %#ok<AGROW>
  end

  share = host('walk/share_in_plugin_calls');
  notes = {
      ''
      sprintf(['Walk: %d steps with the plug-in and %d with the peer, end states equal to %.1g; ' ...
               '%d calls of flag s, %d of g, %d of i per walk; about %.0f%% of the walk''s time ' ...
               'is spent in plug-in calls (calls counted × the per-call medians above), the rest ' ...
               'in `ode45` and the event function.'], host('walk/steps_plugin'), ...
              host('walk/steps_peer'), host('walk/end_state_difference'), host('walk/calls_s'), ...
              host('walk/calls_g'), host('walk/calls_i'), 100 * share)
      ''
      sprintf(['Kernels: ours is the closed form the plug-in runs, floor the bare cost of its ' ...
               'sin/cos/pow calls, peer the same linear systems solved by elimination with ' ...
               'partial pivoting in the same precision (double for tavik2, extended for tavik3); ' ...
               'CPU time, median of %d interleaved repetitions over a table of 16 states along a ' ...
               'step.'], kern('repetitions'))
      sprintf(['Calls: ours is the plug-in through the real host, floor a minimal plug-in that ' ...
               'reads the same globals and creates the same result array, peer a plain .m ' ...
               'function with the same call forms; wall time, median of %d interleaved rounds ' ...
               '(ours / floor: median of the per-round ratios, the two timed back to back). ' ...
               'Each includes the interpreter''s loop, %.2f µs per iteration.'], host('rounds'), ...
              host('call/empty_loop'))
      sprintf('Walk: wall time, median of %d interleaved walks each way.', host('walk_reps'))
      ''
      sprintf('Measured on: %s, %s CPUs (nproc), %s; %s; %s; load average at start %s.', ...
              env('BENCH_MACHINE_CPU'), env('BENCH_MACHINE_NPROC'), env('BENCH_MACHINE_DATE'), ...
              env('BENCH_MACHINE_OCTAVE'), env('BENCH_MACHINE_COMPILER'), env('BENCH_MACHINE_LOAD'))
      'The machine is shared and noisy: compare the ratios, not the absolute times.'};

  fid = fopen(out_file, 'w');
  fprintf(fid, '# Benchmarks\n\nWritten by `make bench` (bench/run.sh).\n\n');
  fprintf(fid, '%s\n', lines{:});
  fprintf(fid, '%s\n', notes{:});
  fprintf(fid, '%s\n', missed_targets(){:});
  if nargin >= 5
    fprintf(fid, '%s\n', engine_section(host_results(engine_file), fileread(engine_bench_file)){:});
  end
  fclose(fid);
end

% The walking engine: through the host against the ode45 loop, then the engine's own benchmark.
function lines = engine_section(e, bench_text)
  lines = {
      ''
      '## Walking engine'
      ''
      '| Measurement | engine | ode45 loop | ode45 / engine | target | met |'
      '|---|---:|---:|---:|---|---|'
      sprintf('| one planar step, RelTol 1e-11, through the host (µs) | %s | %s | %.0f | ≥ 300× faster than `walk_step` | %s |', ...
              num(e('engine/step_us')), num(e('engine/ode45_step_ms') * 1e3), ...
              e('engine/step_speedup'), yes_no(e('engine/step_speedup') >= 300))
      sprintf('| fixed point with eigenvalues, through the host (ms) | %s | %s | %.0f | ≤ 10 ms | %s |', ...
              num(e('engine/fixedpoint_ms')), num(e('engine/fixedpoint_ode45_s') * 1e3), ...
              e('engine/fixedpoint_ode45_s') * 1e3 / e('engine/fixedpoint_ms'), ...
              yes_no(e('engine/fixedpoint_ms') <= 10))
  };
  keys = e.keys();
  threads = [];
  for k = 1:numel(keys)
    if strncmp(keys{k}, 'engine/basin_s/', 15)
      threads(end + 1) = str2double(keys{k}(16:end)); %#ok<AGROW>
    end
  end
  threads = sort(threads);
  speedups = arrayfun(@(n) sprintf('%d: %.1f×', n, e(sprintf('engine/basin_speedup/%d', n))), ...
                      threads, 'UniformOutput', false);
  all_threads = threads(end);
  efficiency = e(sprintf('engine/basin_speedup/%d', all_threads)) / all_threads;
  lines(end + 1 : end + 6) = {
      ''
      sprintf(['Through the host: `tavik_walk(''step'', ...)` from the 3° gait (%d model ' ...
               'evaluations, a host call of the same shape that integrates nothing costs %.1f µs) ' ...
               'against `walk_step` with `Loop = ''ode45''`, both at RelTol 1e-11, AbsTol 1e-12; ' ...
               'median of %d interleaved rounds of the per-round ratio; the two steps agree to ' ...
               '%.1g. The fixed point: median of 9 calls, against one `find_fixed_point` on ' ...
               'ode45.'], e('engine/step_evaluations'), e('engine/call_overhead_us'), ...
              e('engine/rounds'), e('engine/step_agreement'))
      sprintf(['A %d-start basin on the plane of make basin (`basin_map`, up to 60 steps) ' ...
               'through the host, speed-up over one thread by thread count (after a warm-up, ' ...
               'median of %d interleaved rounds of the per-round ratio): %s; parallel ' ...
               'efficiency %.0f%% at %d threads.'], e('engine/basin_cells'), ...
              e('engine/basin_rounds'), strjoin(speedups, ', '), 100 * efficiency, all_threads)
      ''
      'The engine alone (`bench/engine_bench.cpp`, in the same run):'
      ''};
  lines{end + 1} = '```';
  lines{end + 1} = strtrim(bench_text);
  lines{end + 1} = '```';
end

% Why the targets that a run may miss are missed. Instruction counts per evaluation or per call
% from callgrind, which are deterministic where the times above are not.
function lines = missed_targets()
  lines = {
      ''
      '## Where a target is missed'
      ''
      ['- `computePlanarDynamics` against the pivoted solve: the closed form, written with the ' ...
       'double angles of its equations, needs 10 libm calls (sincos of Δ and 2Δ, sin of ' ...
       'φ+q0, φ−q0+2q1, φ+2q0−q1, φ+q1, cos of q0, q1, 2q0, 2q1); the 2x2 pivoted solve of ' ...
       'H·a = f needs 5 (sincos of Δ, sin of q0+φ and q1+φ, cos of q0 and q1). Its own ' ...
       'arithmetic is small (ours / floor above); callgrind: 963 instructions per evaluation ' ...
       'against 550 for the pivoted solve and 848 for the floor. Expanding the multiple angles ' ...
       'by the angle-sum identities would bring it down to the same 5 calls, but no longer ' ...
       'evaluates the quotients as the model writes them; even then a 2x2 solve is too cheap ' ...
       'for a closed form to gain much once the trigonometry is equal.']
      ['- `computePlanarImpact` against the pivoted solve: a tie within the noise. The closed ' ...
       'form needs cos Δ and cos 2Δ, the pivoted solve only cos Δ; callgrind: 221 instructions ' ...
       'against 188 (floor 156).']
      ['- A plug-in call over 1.05× its floor: the floor evaluates no model. What a call of ' ...
       'tavik2(t, q) does beyond its floor, per call (callgrind, 43,057 instructions per loop ' ...
       'iteration against 40,905 for the floor, ratio 1.053): the model itself ~1,000, the ' ...
       'parameter checks (numeric, real, full, not empty: four host calls per global) ~530, ' ...
       'the per-call scratch copy (calloc, free) ~330, the NaN and infinity tests ~60. For ' ...
       'tavik3(q, ''i''): 37,380 against 36,057 (1.037), the model ~880 of it. The ratio is ' ...
       'therefore about 1.04 to 1.05 by construction, and the measured ratios scatter around ' ...
       'that by a few hundredths from run to run.']
      ['- The .m peers (no target missed): tavik2_peer validates its inputs and globals on ' ...
       'every call and costs several times a minimal .m version of the planar model; such a ' ...
       'minimal function (the globals and the formulas, nothing else) measured 12× to 18× ' ...
       'slower than the plug-in, so the 8× target holds against it as well.']};
end

function n = rows_of(c)
  n = size(c, 1);
end

% Median CPU time in ns of every kernel benchmark, by name without the _median suffix.
function m = kernel_medians(file)
  data = jsondecode(fileread(file));
  m = containers.Map();
  list = data.benchmarks;
  if isstruct(list)
    list = num2cell(list);
  end
  reps = NaN;
  for k = 1:numel(list)
    b = list{k};
    if isfield(b, 'aggregate_name') && strcmp(b.aggregate_name, 'median')
      scale = struct('ns', 1, 'us', 1e3, 'ms', 1e6, 's', 1e9).(b.time_unit);
      m(b.run_name) = b.cpu_time * scale;
      reps = b.repetitions;
    end
  end
  m('repetitions') = reps;
end

function m = host_results(file)
  m = containers.Map();
  fid = fopen(file, 'r');
  while true
    line = fgetl(fid);
    if ~ischar(line)
      break;
    end
    parts = strsplit(strtrim(line), ' ');
    m(parts{1}) = str2double(parts{2});
  end
  fclose(fid);
end

function s = num(x)
  if isnan(x)
    s = '—';
  elseif x >= 100
    s = sprintf('%.0f', x);
  elseif x >= 10
    s = sprintf('%.1f', x);
  else
    s = sprintf('%.2f', x);
  end
end

function s = ratio(a, b, decimals)
  if isnan(a) || isnan(b)
    s = '—';
  else
    s = sprintf('%.*f', decimals, a / b);
  end
end

function s = yes_no(b)
  if b
    s = 'yes';
  else
    s = '**no**';
  end
end

function s = env(name)
  s = getenv(name);
  if isempty(s)
    s = 'unknown';
  end
end
