function tavik_walk_save(file, result)
% TAVIK_WALK_SAVE  Saves what an interrupted tavik_walk run had done (its option SaveTo).
%
%   tavik_walk_save(file, result)
%
%   Called by the tavik_walk plug-in when Ctrl-C stops a run that was given
%   opts.SaveTo = file: the partial result (unfinished entries NaN) is saved
%   there as the variable `result`, in MAT format (version 6: uncompressed, quick to write), before the call
%   ends with the interrupt. load(file) gives it back.

% SPDX-License-Identifier: BSD-3-Clause
  save(file, 'result', '-v6');
end
