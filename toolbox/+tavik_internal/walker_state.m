function x = walker_state(caller, walker, x, what, name)
% WALKER_STATE  A state given to a library function, checked for its shape, as a column.
%
%   x = walker_state(caller, walker, x, 'reduced', name) checks the
%   planar walker's reduced post-impact state, 3 elements [stance angle;
%   stance rate; swing rate] (see step_map), and the spatial walker's, 5
%   elements [roll; stance angle; roll rate; stance rate; inter-leg rate]
%   (see spatial_gait); 'full' checks a state of walker.nstate elements
%   (5 planar, 6 spatial). A state of the wrong
%   size is an error naming the size expected (and the conversion when
%   the other kind of state was given); a NaN or infinite element too.
%   name is the argument's name in the message (x0, q, ...).

% SPDX-License-Identifier: BSD-3-Clause

  if strcmp(what, 'reduced') && any(strcmp(walker.kind, {'planar', 'planar_ab'}))
    n = 3;
    shape = '3 elements [stance angle; stance rate; swing rate], the reduced post-impact state';
    other = walker.nstate;
    convert = 'walker.reduce(q) gives it from a full state q';
  elseif strcmp(what, 'reduced')
    n = 5;
    shape = ['5 elements [roll; stance angle; roll rate; stance rate; inter-leg rate], the ' ...
             'spatial walker''s reduced post-impact state'];
    other = NaN;
    convert = '';
  else
    n = walker.nstate;
    if strcmp(walker.kind, 'planar')
      shape = ['5 elements [stance angle; swing angle; stance rate; swing rate; aux rate], ' ...
               'the planar walker''s state'];
      other = 3;
      convert = 'walker.expand(x) gives it from a reduced post-impact state x';
    elseif strcmp(walker.kind, 'planar_ab')
      shape = ['4 elements [stance angle; swing angle; stance rate; swing rate], the planar_ab ' ...
               'walker''s state'];
      other = 3;
      convert = 'walker.expand(x) gives it from a reduced post-impact state x';
    else
      shape = ['6 elements [roll; stance angle; inter-leg angle; their rates], the spatial ' ...
               'walker''s state'];
      other = NaN;
      convert = '';
    end
  end
  if ~isnumeric(x) || ~isreal(x) || ~isvector(x) || numel(x) ~= n
    if isnumeric(x)
      count = sprintf('%d elements', numel(x));
    else
      count = sprintf('a %s', class(x));
    end
    message = sprintf('%s: %s must have %s, not %s', caller, name, shape, count);
    if isnumeric(x) && numel(x) == other && ~isempty(convert)
      message = sprintf('%s (%s)', message, convert);
    end
    error('%s', message);
  end
  if ~all(isfinite(x))
    error('%s: %s must be finite, not [%s]', caller, name, num2str(x(:)', '%g '));
  end
  x = double(x(:));
end
