" MELODINE scores.
autocmd BufNewFile,BufRead *.ftm,*.FTM setfiletype ftm
