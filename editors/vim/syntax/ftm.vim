" MELODINE scores, highlighted as the compiler reads them: everything from a
" ';' on is a comment; a line whose first character is '.' is a dot command
" and its parameter; a line that opens with a voice header M1 to M16 and its
" '|' (or ':') holds music. After a .LINE5 in the header the letters A to G
" are the notes, otherwise the digits 1 to 7 are.
if exists('b:current_syntax')
  finish
endif

"
" A voice header: M1 to M16 up to the first '|', or ':' outside brackets
" (a '[' keeps colons up to its ']').
let s:header = 'm\s*+\=0*\([1-9]\|1[0-6]\)\d\@!\%([^|:[;]\|\[[^]|;]*\%(]\|[|;]\@=\|$\)\)*[|:]'

" The header is the lines before the first voice line.
function! s:letter_names() abort
  let n = 1
  while n <= line('$')
    let text = substitute(getline(n), ';.*', '', '')
    if text =~? '^\s*' . s:header
      return 0
    endif
    if text =~? '^\s*\.line5\(\s\|$\)'
      return 1
    endif
    let n += 1
  endwhile
  return 0
endfunction

syn case ignore

syn match ftmComment /;.*$/ contains=@Spell

syn match ftmDotCommand /^\s*\zs\.[^ \t;]*/ nextgroup=ftmDotParameter skipwhite
syn match ftmDotParameter /[^;]*[^; \t]/ contained

execute 'syn match ftmVoiceHeader /^\s*\zs' . s:header . '/ nextgroup=ftmMusic'
syn match ftmMusic /[^;]*/ contained
      \ contains=ftmNote,ftmRest,ftmAccidental,ftmOctave,ftmLength,ftmTie,ftmBarLine,ftmBarCheck,ftmMarker,ftmSwitch

if s:letter_names()
  syn match ftmNote /[a-gw-z]/ contained
else
  syn match ftmNote /[1-7w-z]/ contained
endif
syn match ftmRest /0/ contained
syn match ftmAccidental /[#@~]/ contained
syn match ftmOctave /[+_]/ contained
syn match ftmLength "[t/.-]" contained
syn match ftmTie /\^/ contained
syn match ftmBarLine /[|:]/ contained
syn match ftmBarCheck /%/ contained
syn match ftmMarker /[pq]/ contained

" A switch group runs to its ']', or stops without one at a '[' or a '|'.
syn region ftmSwitch matchgroup=ftmSwitchBracket start=/\[/ end=/\]/ end=/\ze[|[;]/ end=/$/
      \ contained oneline contains=ftmSwitchName,ftmSwitchOctave,ftmSwitchAssign
syn match ftmSwitchName /[^],=[| \t]\([^],=[|]*[^],=[| \t]\)\=/ contained
" A letter on its own sets the octave.
syn match ftmSwitchOctave /\([[,]\s*\)\@<=[a-g]\ze\s*\([],|[]\|$\)/ contained
syn match ftmSwitchAssign /=\s*/ contained nextgroup=ftmSwitchValue
syn match ftmSwitchValue /[^],[|]*[^],[| \t]/ contained

hi def link ftmComment Comment
hi def link ftmDotCommand PreProc
hi def link ftmDotParameter String
hi def link ftmVoiceHeader Label
hi def link ftmNote Number
hi def link ftmRest Constant
hi def link ftmAccidental Type
hi def link ftmOctave Special
hi def link ftmLength Operator
hi def link ftmTie Operator
hi def link ftmBarLine Statement
hi def link ftmBarCheck Keyword
hi def link ftmMarker Tag
hi def link ftmSwitchBracket Delimiter
hi def link ftmSwitchName Identifier
hi def link ftmSwitchOctave Special
hi def link ftmSwitchValue Constant

let b:current_syntax = 'ftm'
