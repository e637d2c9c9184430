function [opts, guard] = save_partial_result(opts, complete)
% SAVE_PARTIAL_RESULT  What an interrupted engine run saves to SaveTo, completed by the library.
%
%   [opts, guard] = save_partial_result(opts, complete) for an options record whose SaveTo
%   names a file: opts.SaveTo is pointed at a file in a new private folder, for the engine's
%   call, and guard, held until that call returns or is stopped by Ctrl-C, does the rest: if the
%   engine saved its partial result there (the run was interrupted), complete(result) is saved
%   to the SaveTo file asked for as the variable result, in the engine's format (load(file)
%   gives it back); the folder is removed either way. complete adds what the caller knows and
%   the engine does not (a basin's axes and grid, the settings). Without SaveTo, opts is
%   returned as given and guard is empty.

% SPDX-License-Identifier: BSD-3-Clause

  guard = [];
  if ~isfield(opts, 'SaveTo') || isempty(opts.SaveTo)
    return;
  end
  wanted = opts.SaveTo;
  % a folder of this process's own (not writable by others): the engine's file cannot be one
  % that someone else placed
  folder = tempname();
  [made, message] = mkdir(folder);
  if ~made || ~isempty(message)
    error('save_partial_result: cannot make a private folder %s for the partial result', folder);
  end
  opts.SaveTo = fullfile(folder, 'partial.mat');
  guard = onCleanup(@() finish(opts.SaveTo, folder, wanted, complete));
end

function finish(engine_file, folder, wanted, complete)
  if exist(engine_file, 'file')
    try
      saved = load(engine_file);
      result = saved.result;
      try
        result = complete(result);
      catch err
        fprintf('the partial result saved as the engine gave it (%s)\n', err.message);
      end
      save(wanted, 'result', '-v6');
    catch err
      fprintf('could not save the partial result to %s: %s\n', wanted, err.message);
    end
  end
  if exist('OCTAVE_VERSION', 'builtin')
    confirm_recursive_rmdir(false, 'local');
  end
  rmdir(folder, 's');
end
