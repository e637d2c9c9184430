function cases = test_long_run()
% 10^5 calls of both plug-ins in one host session, four in ten of them ending in an error, with
% NaN states that write invalidResults among the rest: the resident memory of the host process
% must grow by less than 2 MB.

% SPDX-License-Identifier: BSD-3-Clause
  cases = {
    '10^5 calls, many failing, grow the host by less than 2 MB', @long_run
  };
end

function kb = resident_kb()
% VmRSS of this process, in kB.
  text = fileread('/proc/self/status');
  kb = str2double(regexp(text, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end

function [calls, failures] = run_calls(n)
  global M Mp g L alpha slope c l w
  q5 = [0.2; -0.3; -1.1; 0.4; 0.25];
  q5nan = [NaN; -0.3; -1.1; 0.4; Inf];
  q6 = [0.03; 0.05; -0.1; -0.1; 0.6; -1.5];
  bad5 = {int32(q5), single(q5), complex(q5, 1), sparse(q5), num2cell(q5), 'abcde'};
  bad6 = {zeros(6, 0), int8(q6), q6' ~= 0, sparse(q6), struct('v', num2cell(q6))};
  calls = 0;
  failures = 0;
  for k = 1:n
    calls = calls + 1;
    try
      switch mod(k, 10)
        case 0
          tavik2(k, q5);
        case 1
          tavik2(q5, 'i');
        case 2
          tavik2(q5nan, 'g');                 % writes invalidResults
        case 3
          tavik3(k, q6, 'i');
        case 4
          evalc('tavik3(q6, char(200));');    % the notice, kept off the output
        case 5
          tavik3(q6', 'g');
        case 6
          tavik2(bad5{mod(k, numel(bad5)) + 1}, 's');
        case 7
          tavik3(bad6{mod(k, numel(bad6)) + 1});
        case 8
          tavik2(q5, 'x');
        case 9
          % a parameter declared without a value, then restored
          if mod(k, 20) == 9
            saved = w; w = []; tavik3(q6);
          else
            saved = c; c = []; tavik2(q5);
          end
      end
    catch
      failures = failures + 1;
      if mod(k, 10) == 9
        if mod(k, 20) == 9
          w = saved;
        else
          c = saved;
        end
      end
    end
  end
end

function long_run()
  planar_globals();
  spatial_globals();
  run_calls(5e3);  % warm up: the plug-ins are loaded, the host's caches filled
  before = resident_kb();
  started = tic;
  [calls, failures] = run_calls(1e5);
  seconds = toc(started);
  after = resident_kb();
  fprintf('  long run: %d calls, %d failed, %.1f s; VmRSS %d kB -> %d kB (%+d kB)\n', ...
          calls, failures, seconds, before, after, after - before);
  assert(calls == 1e5);
  assert(failures == 4e4, 'expected 40000 failures, got %d', failures);
  assert(after - before < 2048, 'resident memory grew by %d kB', after - before);
end
