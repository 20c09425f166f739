" MELODINE scores: ';' starts a comment; `melo check` is the compiler.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=;\ %s comments=:;
compiler melo
let b:undo_ftplugin = 'setlocal commentstring< comments< makeprg< errorformat<'
