function text = progress_line(what, done, total, unit, seconds)
% PROGRESS_LINE  One progress line of a long library run: count, elapsed time, time left.
%
%   text = progress_line(what, done, total, unit, seconds) gives, e.g.,
%   'sweep: 120/501 slopes, 12 s, about 38 s left' (the time left
%   estimated from the rate so far; 'done' once done == total). No
%   newline: the caller ends the line, or rewrites it in place.

% SPDX-License-Identifier: BSD-3-Clause

  text = sprintf('%s: %d/%d %s, %s', what, done, total, unit, duration_text(seconds));
  if done >= total
    return;
  end
  if done > 0 && seconds > 0
    left = seconds * (total - done) / done;
    text = sprintf('%s, about %s left', text, duration_text(left));
  else
    text = sprintf('%s, time left not yet known', text);
  end
end

function s = duration_text(t)
  if t < 10
    s = sprintf('%.1f s', t);
  elseif t < 600
    s = sprintf('%.0f s', t);
  else
    s = sprintf('%.0f min', t / 60);
  end
end
