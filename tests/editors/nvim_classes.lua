-- Neovim's reading of scores with editors/vim's syntax, one letter a
-- character (see highlight_agreement_test.cpp). The files and the output
-- come in MELODINE_FILES (one a line) and MELODINE_OUT.
local classes = {
  ftmComment = 'C', ftmDotCommand = 'D', ftmDotParameter = 'P', ftmVoiceHeader = 'H', ftmNote = 'N',
  ftmRest = 'R', ftmAccidental = 'A', ftmOctave = 'O', ftmSwitchOctave = 'O', ftmLength = 'L', ftmTie = 'I',
  ftmBarLine = 'B', ftmBarCheck = 'K', ftmMarker = 'M', ftmSwitchName = 'S', ftmSwitchValue = 'V',
}
local out = {}
for file in vim.gsplit(os.getenv('MELODINE_FILES'), '\n', true) do
  if file ~= '' then
    vim.cmd('edit! ' .. vim.fn.fnameescape(file))
    if vim.bo.filetype ~= 'ftm' or vim.b.current_syntax ~= 'ftm' then
      error(file .. ': not highlighted as a score')
    end
    table.insert(out, 'FILE ' .. file)
    for l = 1, vim.fn.line('$') do
      -- A file with a line that lacks its carriage return shows the others'.
      local text = vim.fn.getline(l):gsub('\r$', '')
      local row = {}
      for c = 1, #text do
        local byte = text:byte(c)
        if byte < 0x80 or byte >= 0xC0 then
          if byte <= 32 then
            table.insert(row, '.')
          else
            table.insert(row, classes[vim.fn.synIDattr(vim.fn.synID(l, c, 1), 'name')] or '.')
          end
        end
      end
      table.insert(out, table.concat(row))
    end
    vim.cmd('bwipeout!')
  end
end
vim.fn.writefile(out, os.getenv('MELODINE_OUT'))
