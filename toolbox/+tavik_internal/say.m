function say(opts, varargin)
% SAY  A line of a cluster run's account (fprintf's arguments), printed when opts.Verbose.

% SPDX-License-Identifier: BSD-3-Clause
  if opts.Verbose
    fprintf(varargin{:});
  end
end
