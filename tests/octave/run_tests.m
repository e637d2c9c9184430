% Runs every tests/octave/test_*.m through the real host and prints "N passed, N failed" last.
%
% Each test file is a function returning an N-by-2 cell array {description, handle}; a case
% passes when its handle returns and fails when it throws. Globals are cleared before each case.

% SPDX-License-Identifier: BSD-3-Clause
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'walking'), ...
        fullfile(root, 'bench', 'peers'), here);
only = getenv('TAVIK_OCTAVE_TESTS');  % optional: run only files whose name contains this
files = dir(fullfile(here, 'test_*.m'));
passed = 0;
failed = 0;
for f = files'
  name = f.name(1:end-2);
  if ~isempty(only) && isempty(strfind(name, only))
    continue;
  end
  started = tic;
  cases = feval(name);
  for k = 1:size(cases, 1)
    clear -global
    try
      cases{k, 2}();
      passed = passed + 1;
    catch err
      failed = failed + 1;
      fprintf('FAIL %s: %s\n     %s\n', name, cases{k, 1}, err.message);
    end
  end
  fprintf('%-24s %3d cases  %6.1f s\n', name, size(cases, 1), toc(started));
end
fprintf('%d passed, %d failed\n', passed, failed);
if failed > 0
  exit(1);
end
