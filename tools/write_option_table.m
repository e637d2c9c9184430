function text = write_option_table(out_file)
% WRITE_OPTION_TABLE  Writes toolbox/walking/option_table.m from the engine's tables of options and parameters.
%
%   write_option_table(out_file) asks the built engine for its tables (tavik_walk('options') and
%   tavik_walk('parameters'), which engine/interface.h describes) and writes them as the function
%   option_table to out_file (make interface writes toolbox/walking/option_table.m).
%   text = write_option_table() only returns the text, for the test that the file in the
%   repository is the engine's table. Run with the plug-ins (build/mex) on the path.

% SPDX-License-Identifier: BSD-3-Clause
  t = tavik_walk('options');
  parameters = tavik_walk('parameters');
  lines = {
    'function [t, parameters] = option_table()'
    '% OPTION_TABLE  Every option of the walking library and of the engine, one element each.'
    '%'
    '%   t = option_table() is a struct array with the fields name, kind (''real'', ''whole'','
    '%   ''switch'', ''path'' or ''library'': read by the library''s own loop only), default (the'
    '%   engine''s), range (of a whole number), record (''always'': a field of every walk_options'
    '%   record, ''given'': only when given), record_default (its value in walk_options),'
    '%   to_engine (engine_options passes it on) and help (one line).'
    '%'
    '%   [t, parameters] = option_table() also gives the walkers'' parameters, one element each'
    '%   in the order of the plug-ins'' globals, with the fields walker (''planar'' or ''spatial''),'
    '%   name, default (the engine''s) and help: planar_walker and spatial_walker read them here.'
    '%'
    '%   Written by tools/write_option_table.m (make interface) from the engine''s tables,'
    '%   engine/interface.h, which tavik_walk(''options'') and tavik_walk(''parameters'') return:'
    '%   change those tables, not this file.'
    ''
    '% SPDX-License-Identifier: BSD-3-Clause'
    '  rows = {'};
  for k = 1:numel(t)
    o = t(k);
    record_default = o.record_default;
    if isempty(record_default)
      record_default = '[]';
    end
    lines{end + 1} = sprintf('    %s, %s, %s, %s, %s, %s, %s, %s', quoted(o.name), quoted(o.kind), ...
                             literal(o.default), literal(o.range), quoted(o.record), ...
                             record_default, literal(o.to_engine), quoted(o.help));
    if k < numel(t)
      lines{end} = [lines{end}, ';'];
    end
  end
  lines = [lines; {
    '  };'
    ['  t = cell2struct(rows, {''name'', ''kind'', ''default'', ''range'', ''record'', ' ...
     '''record_default'', ...']
    '                            ''to_engine'', ''help''}, 2)'';'
    '  if nargout > 1'
    '    rows = {'}];
  for k = 1:numel(parameters)
    p = parameters(k);
    lines{end + 1} = sprintf('      %s, %s, %s, %s', quoted(p.walker), quoted(p.name), ...
                             literal(p.default), quoted(p.help));
    if k < numel(parameters)
      lines{end} = [lines{end}, ';'];
    end
  end
  lines = [lines; {
    '    };'
    '    parameters = cell2struct(rows, {''walker'', ''name'', ''default'', ''help''}, 2)'';'
    '  end'
    'end'}];
  text = sprintf('%s\n', lines{:});
  if nargin > 0
    fid = fopen(out_file, 'w');
    if fid < 0
      error('write_option_table: cannot write %s', out_file);
    end
    fputs(fid, text);
    fclose(fid);
  end
end

function s = quoted(text)
  s = ['''', strrep(text, '''', ''''''), ''''];
end

% a value as Octave reads it back: numbers exactly, logicals, text, empty
function s = literal(v)
  if ischar(v)
    s = quoted(v);
  elseif islogical(v)
    s = 'false';
    if v
      s = 'true';
    end
  elseif isempty(v)
    s = '[]';
  elseif isscalar(v)
    s = number(v);
  else
    s = ['[', strjoin(arrayfun(@number, v, 'UniformOutput', false), ' '), ']'];
  end
end

% the shortest of %.15g, %.16g, %.17g that reads back as the same double
function s = number(x)
  for digits = 15:17
    s = sprintf('%.*g', digits, x);
    if str2double(s) == x
      return;
    end
  end
end
