-- A Neovim session with editors/vim's plugin: opens the score named in
-- MELODINE_SCORE, waits for the server's diagnostics, asks for a hover and
-- a completion, and writes what it saw as JSON to MELODINE_OUT.
local out = {}
local function finish()
  vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv('MELODINE_OUT'))
  vim.cmd('qa!')
end

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('MELODINE_SCORE')))
out.filetype = vim.bo.filetype
out.syntax = vim.b.current_syntax
local buffer = vim.api.nvim_get_current_buf()
local attached = vim.wait(20000, function() return #vim.lsp.buf_get_clients(buffer) > 0 end, 50)
out.clients = {}
for _, client in pairs(vim.lsp.buf_get_clients(buffer)) do table.insert(out.clients, client.name) end
if not attached then return finish() end

vim.wait(20000, function() return #vim.diagnostic.get(buffer) > 0 end, 50)
out.diagnostics = {}
for _, d in ipairs(vim.diagnostic.get(buffer)) do
  table.insert(out.diagnostics, { line = d.lnum, col = d.col, end_line = d.end_lnum, end_col = d.end_col,
                                  severity = d.severity, message = d.message })
end

local uri = vim.uri_from_bufnr(buffer)
local function ask(method, line, character)
  local replies = vim.lsp.buf_request_sync(buffer, method,
    { textDocument = { uri = uri }, position = { line = line, character = character } }, 10000)
  for _, reply in pairs(replies or {}) do
    if reply.result then return reply.result end
  end
  return vim.NIL
end
out.hover = ask('textDocument/hover', tonumber(os.getenv('MELODINE_HOVER_LINE')),
                tonumber(os.getenv('MELODINE_HOVER_CHARACTER')))
local completion = ask('textDocument/completion', tonumber(os.getenv('MELODINE_COMPLETE_LINE')),
                       tonumber(os.getenv('MELODINE_COMPLETE_CHARACTER')))
out.completion = {}
for _, item in ipairs(completion.items or completion) do table.insert(out.completion, item.label) end
finish()
