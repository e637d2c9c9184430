function expect_equal(got, want, what)
% Fails unless got and want have the same size and the same values (NaN equal to NaN).

% SPDX-License-Identifier: BSD-3-Clause
  if nargin < 3
    what = 'value';
  end
  if ~isequal(size(got), size(want)) || ~isequaln(got, want)
    error('%s: got [%s], want [%s]', what, num2str(got(:)', 17), num2str(want(:)', 17));
  end
end
