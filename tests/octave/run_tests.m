% Runs every tests/octave/test_*.m through the real host and prints "N passed, N failed" last.
%
% Each test file is a function returning an N-by-2 cell array {description, handle}; a case
% passes when its handle returns and fails when it throws. Globals are cleared before each case.
% A file may return a second output, the handles of its slow cases (several seconds each): with
% TAVIK_OCTAVE_FAST=1 (make check) those are left out, and every case runs otherwise (make test).

% SPDX-License-Identifier: BSD-3-Clause
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'toolbox'), ...
        fullfile(root, 'bench', 'peers'), here);
tavik_path();
% optional: run only the files whose name contains one of these words, or leave those out
only = strsplit(strtrim(getenv('TAVIK_OCTAVE_TESTS')));
skip = strsplit(strtrim(getenv('TAVIK_OCTAVE_SKIP')));
named = @(name, words) any(cellfun(@(w) ~isempty(w) && ~isempty(strfind(name, w)), words));
fast = strcmp(getenv('TAVIK_OCTAVE_FAST'), '1');
files = dir(fullfile(here, 'test_*.m'));
passed = 0;
failed = 0;
skipped = 0;
for f = files'
  name = f.name(1:end-2);
  if (~isempty(only{1}) && ~named(name, only)) || named(name, skip)
    continue;
  end
  started = tic;
  slow = {};
  if nargout(name) > 1
    [cases, slow] = feval(name);
  else
    cases = feval(name);
  end
  slow_names = cellfun(@func2str, slow, 'UniformOutput', false);
  ran = 0;
  for k = 1:size(cases, 1)
    if fast && any(strcmp(func2str(cases{k, 2}), slow_names))
      skipped = skipped + 1;
      continue;
    end
    ran = ran + 1;
    clear -global
    try
      cases{k, 2}();
      passed = passed + 1;
    catch err
      failed = failed + 1;
      fprintf('FAIL %s: %s\n     %s\n', name, cases{k, 1}, err.message);
    end
  end
  fprintf('%-24s %3d cases  %6.1f s\n', name, ran, toc(started));
end
if skipped > 0
  fprintf('%d slow cases left out (TAVIK_OCTAVE_FAST=1)\n', skipped);
end
fprintf('%d passed, %d failed\n', passed, failed);
if failed > 0
  exit(1);
end
