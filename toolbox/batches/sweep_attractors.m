function rows = sweep_attractors(results)
% SWEEP_ATTRACTORS  The slopes of a sweep in ranges with the same kind of attractor.
%
%   rows = sweep_attractors(results) takes the records of walk_sweep (or
%   sweep_slope), in the order of their slopes, and gives one record per
%   range of neighbouring slopes with the same description:
%     first, last  the range's first and last slope (rad)
%     what         'period N' for a gait that settled (two blocks of
%                  steps repeat); 'period N?, not settled after S steps'
%                  where the walk was still changing when it ended, so N
%                  counts a transient's distinct steps, not an attractor's;
%                  'more than 16: chaotic'; 'the walker falls'; or
%                  'stopped: REASON' for another end of the walk.

% SPDX-License-Identifier: BSD-3-Clause

  what = cell(1, numel(results));
  for k = 1:numel(results)
    r = results(k);
    if strcmp(r.reason, 'fell')
      what{k} = 'the walker falls';
    elseif ~strcmp(r.reason, 'completed')
      what{k} = ['stopped: ', r.reason];
    elseif isinf(r.period)
      % a chaotic walk never repeats, settled or not
      what{k} = 'more than 16: chaotic';
    elseif r.settled
      what{k} = sprintf('period %d', r.period);
    else
      what{k} = sprintf('period %d?, not settled after %d steps', r.period, r.steps);
    end
  end
  rows = struct('first', {}, 'last', {}, 'what', {});
  k = 1;
  while k <= numel(results)
    j = k;
    while j < numel(results) && strcmp(what{j + 1}, what{k})
      j = j + 1;
    end
    rows(end + 1) = struct('first', results(k).slope, 'last', results(j).slope, ...
                           'what', what{k}); %#ok<AGROW>
    k = j + 1;
  end
end
