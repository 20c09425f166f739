" MELODINE scores in Vim and Neovim: `melo lsp` as the language server of
" .ftm files (the file type, highlighting, comments and `:compiler melo`
" come from the folders beside this one). Put this folder on the runtime
" path, for example as a package:
"   Vim:    ~/.vim/pack/melodine/start/melodine -> editors/vim
"   Neovim: ~/.local/share/nvim/site/pack/melodine/start/melodine -> editors/vim
" Set g:melodine_lsp = 0 to leave the server out, g:melodine_melo to name
" another melo.
if exists('g:loaded_melodine') || get(g:, 'melodine_lsp', 1) == 0
  finish
endif
let g:loaded_melodine = 1

if has('nvim-0.7')
  " Neovim's own client: vim.lsp.start from 0.8, and before it
  " vim.lsp.start_client with one client for the scores of one folder.
  lua << EOF
  local function melo_lsp(buffer)
    local melo = vim.g.melodine_melo or 'melo'
    local root = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ':p:h')
    if vim.lsp.start then
      vim.lsp.start({ name = 'melo', cmd = { melo, 'lsp' }, root_dir = root }, { bufnr = buffer })
      return
    end
    for _, client in pairs(vim.lsp.get_active_clients()) do
      if client.name == 'melo' and client.config.root_dir == root and not client.is_stopped() then
        vim.lsp.buf_attach_client(buffer, client.id)
        return
      end
    end
    local id = vim.lsp.start_client({ name = 'melo', cmd = { melo, 'lsp' }, root_dir = root })
    if id then vim.lsp.buf_attach_client(buffer, id) end
  end
  local group = vim.api.nvim_create_augroup('melodine_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'ftm',
    callback = function(args) melo_lsp(args.buf) end,
  })
EOF
else
  " Vim with the vim-lsp plugin (prabirshrestha/vim-lsp).
  augroup melodine_lsp
    autocmd!
    autocmd User lsp_setup call lsp#register_server({
          \ 'name': 'melo',
          \ 'cmd': {server_info -> [get(g:, 'melodine_melo', 'melo'), 'lsp']},
          \ 'allowlist': ['ftm'],
          \ })
  augroup END
endif
