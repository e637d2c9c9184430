function text = progress_line(what, done, total, unit, seconds)
% PROGRESS_LINE  One progress line of a long library run: count, elapsed time, time left.
%
%   text = progress_line(what, done, total, unit, seconds) gives, e.g.,
%   'sweep: 120 of 501 slopes, 12.0 s, about 38.0 s left' (the time left
%   estimated from the rate so far; none before the first item is done
%   nor once done == total). No newline: the caller ends the line, or
%   rewrites it in place.
%
%   The line is the engine's (engine::progressLine, which tavik_walk and
%   the Python module print): the library's loops and the cluster drivers
%   also run where the engine is not built, so this is its Octave form.

% SPDX-License-Identifier: BSD-3-Clause

  text = sprintf('%s: %d of %d %s, %.1f s', what, done, total, unit, seconds);
  if done > 0 && done < total
    text = sprintf('%s, about %.1f s left', text, seconds * (total - done) / done);
  end
end
