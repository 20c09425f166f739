-- `:compiler melo` and `:make` on the score in MELODINE_SCORE: the quickfix
-- list as JSON in MELODINE_OUT.
vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('MELODINE_SCORE')))
local out = { compiler = vim.b.current_compiler }
vim.cmd('silent make')
out.items = {}
for _, item in ipairs(vim.fn.getqflist()) do
  if item.valid == 1 then
    table.insert(out.items, { file = vim.fn.bufname(item.bufnr), line = item.lnum, col = item.col, type = item.type })
  end
end
vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv('MELODINE_OUT'))
vim.cmd('qa!')
