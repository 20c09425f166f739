" `:compiler melo`: `:make` runs `melo check` on the score and fills the
" quickfix list with its errors, warnings and notes, each of its own type.
if exists('current_compiler')
  finish
endif
let current_compiler = 'melo'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=melo\ check\ %:S
" path:line:column: error|warning|note: text [61nn]; a note may have no column.
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%f:%l:\ %tote:\ %m,
      \%f:%l:\ %trror:\ %m,
      \%f:%l:\ %tarning:\ %m,
      \%f:\ %trror:\ %m,
      \%-G%.%#
