function hint = option_hint(name, known)
% OPTION_HINT  The known option name that NAME most likely misspells, for an error message.
%
%   hint = option_hint(name, known) is " (did you mean 'Block'?)" when the name nearest to NAME
%   among the cell of names KNOWN (by edit distance, letter case aside) is within
%   max(2, floor(numel(name)/4)) edits, and '' otherwise.
%
% See also walk_options, read_options.

% SPDX-License-Identifier: BSD-3-Clause
  hint = '';
  best = Inf;
  for k = 1:numel(known)
    d = edit_distance(lower(name), lower(known{k}));
    if d < best
      best = d;
      hint = known{k};
    end
  end
  if best <= max(2, floor(numel(name) / 4))
    hint = sprintf(' (did you mean ''%s''?)', hint);
  else
    hint = '';
  end
end

function d = edit_distance(a, b)
  % Levenshtein distance: insertions, deletions and substitutions
  row = 0:numel(b);
  for i = 1:numel(a)
    previous = row;
    row(1) = i;
    for j = 1:numel(b)
      row(j + 1) = min([previous(j + 1) + 1, row(j) + 1, previous(j) + (a(i) ~= b(j))]);
    end
  end
  d = row(end);
end
