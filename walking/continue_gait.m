function table = continue_gait(slopes, x_start, opts)
% CONTINUE_GAIT  Period-one gait of the planar walker followed along slopes.
%
%   table = continue_gait(slopes, x_start, opts) finds the fixed point of
%   the step map at each slope (rad) in the order given, each from the one
%   before (the first from x_start), by find_fixed_point. Newton's method
%   finds the period-one gait also where it is unstable.
%
%   opts: a walk_options record with an extra field Model (planar model).
%   table: struct array with slope, x (reduced fixed point), eigs,
%   half_angle, period, residual.

  x = x_start(:);
  table = [];
  for k = 1:numel(slopes)
    walker = planar_walker('slope', slopes(k), 'Model', opts.Model);
    fp = find_fixed_point(walker, x, rmfield(opts, 'Model'));
    x = fp.x;
    row = struct('slope', slopes(k), 'x', fp.x, 'eigs', fp.eigs, ...
                 'half_angle', fp.half_angle, 'period', fp.period, ...
                 'residual', fp.residual);
    if isempty(table)
      table = row;
    else
      table(end + 1) = row; %#ok<AGROW>
    end
  end
end
