" MELODINE scores in Vim 9 or Neovim: the file type, ';' comments, and
" `melo lsp` as the language server. Copy to ~/.vim/plugin/ (Vim) or
" ~/.config/nvim/plugin/ (Neovim).
augroup melodine_ftm
  autocmd!
  autocmd BufNewFile,BufRead *.ftm,*.FTM setfiletype ftm
  autocmd FileType ftm setlocal commentstring=;\ %s comments=:;
augroup END

if has('nvim-0.8')
  " Neovim's own client.
  lua << EOF
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'ftm',
    callback = function(args)
      vim.lsp.start({
        name = 'melo',
        cmd = { 'melo', 'lsp' },
        root_dir = vim.fs.dirname(vim.api.nvim_buf_get_name(args.buf)),
      })
    end,
  })
EOF
else
  " Vim with the vim-lsp plugin (prabirshrestha/vim-lsp).
  augroup melodine_lsp
    autocmd!
    autocmd User lsp_setup call lsp#register_server({
          \ 'name': 'melo',
          \ 'cmd': {server_info -> ['melo', 'lsp']},
          \ 'allowlist': ['ftm'],
          \ })
  augroup END
endif
