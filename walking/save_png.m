function save_png(fig, file)
% SAVE_PNG  Print a figure to a PNG file at 100 dpi, creating its folder, and close it.

  folder = fileparts(file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
  end
  print(fig, file, '-dpng', '-r100');
  close(fig);
end
