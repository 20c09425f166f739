" Vim's and Neovim's reading of scores with editors/vim's syntax, one letter
" a character (see highlight_agreement_test.cpp). The files and the output
" come in $MELODINE_FILES (one a line) and $MELODINE_OUT.
let s:classes = {'ftmComment': 'C', 'ftmDotCommand': 'D', 'ftmDotParameter': 'P', 'ftmVoiceHeader': 'H',
      \ 'ftmNote': 'N', 'ftmRest': 'R', 'ftmAccidental': 'A', 'ftmOctave': 'O', 'ftmSwitchOctave': 'O',
      \ 'ftmLength': 'L', 'ftmTie': 'I', 'ftmBarLine': 'B', 'ftmBarCheck': 'K', 'ftmMarker': 'M',
      \ 'ftmSwitchName': 'S', 'ftmSwitchValue': 'V'}
let s:out = []
try
  for s:file in split($MELODINE_FILES, "\n")
    execute 'edit! ' . fnameescape(s:file)
    if &filetype !=# 'ftm' || get(b:, 'current_syntax', '') !=# 'ftm'
      throw s:file . ': not highlighted as a score'
    endif
    call add(s:out, 'FILE ' . s:file)
    for s:l in range(1, line('$'))
      " A file with a line that lacks its carriage return shows the others'.
      let s:text = substitute(getline(s:l), '\r$', '', '')
      let s:row = ''
      for s:c in range(1, strlen(s:text))
        let s:byte = char2nr(s:text[s:c - 1])
        if s:byte >= 0x80 && s:byte < 0xC0
          continue
        endif
        let s:row .= s:byte <= 32 ? '.' : get(s:classes, synIDattr(synID(s:l, s:c, 1), 'name'), '.')
      endfor
      call add(s:out, s:row)
    endfor
    bwipeout!
  endfor
  call writefile(s:out, $MELODINE_OUT)
  qall!
catch
  call writefile(['ERROR ' . v:exception], $MELODINE_OUT)
  cquit!
endtry
