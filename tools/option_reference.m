function option_reference(out_file)
% OPTION_REFERENCE  Appends the table of every option to a page of the docs site.
%
%   option_reference(out_file) appends to out_file (Markdown) a section with one row per
%   option of option_table (the engine's table, engine/interface.h): name, kind, the engine's
%   default, the range of a whole number, walk_options' default and the line of help.
%   tools/make-docs.sh appends it to the engine's page. Run with the toolbox on the path (tavik_path).

% SPDX-License-Identifier: BSD-3-Clause
  t = option_table();
  fid = fopen(out_file, 'a');
  if fid < 0
    error('option_reference: cannot write %s', out_file);
  end
  closer = onCleanup(@() fclose(fid));
  fprintf(fid, ['\n## Every option\n\nFrom the engine''s own table (`tavik_walk(''options'')`, ' ...
                '`tavik._core.option_table()`). *library*: read by the walking library''s ode45 ' ...
                'loop only; the engine accepts it and ignores it. The Python module takes each ' ...
                'name also in snake_case, and has no `SaveTo`.\n\n']);
  fprintf(fid, '| option | kind | engine default | range | walk_options | what it sets |\n');
  fprintf(fid, '|---|---|---|---|---|---|\n');
  for k = 1:numel(t)
    o = t(k);
    range = '';
    if ~isempty(o.range)
      range = sprintf('%.0f to %.0f', o.range(1), o.range(2));
    end
    record = 'when given';
    if strcmp(o.record, 'always')
      record = shown(o.record_default);
    end
    fprintf(fid, '| `%s` | %s | %s | %s | %s | %s |\n', o.name, o.kind, shown(o.default), ...
            range, record, strrep(o.help, '|', '\|'));
  end
end

function s = shown(v)
  if ischar(v)
    s = ['`''', v, '''`'];
  elseif islogical(v)
    s = 'false';
    if v
      s = 'true';
    end
  elseif isempty(v)
    s = '';
  else
    s = sprintf('%g', v);
  end
end
