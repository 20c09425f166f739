# bash completion for melo
_melo() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cword=$COMP_CWORD
    }
    local commands="check build play render midi roll musicxml abc fmt import instrument"
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} options=""
    case $command in
        check) options="--werror --json --help" ;;
        build) options="-o --help" ;;
        play) options="--from --watch -o --help" ;;
        render) options="--normalize --help" ;;
        midi | roll | musicxml | abc) options="--help" ;;
        fmt) options="--check --stdout --help" ;;
        import) options="-o --max-quarters --help" ;;
        instrument)
            if [ "$cword" -eq 2 ]; then
                COMPREPLY=($(compgen -W "show make set audition --help" -- "$cur"))
                return
            fi
            options="-o --notes --octave --tempo --velocity --watch --help" ;;
    esac
    case $prev in
        --from | --notes | --octave | --tempo | --velocity) return ;;
        -o)
            case $command in
                build) COMPREPLY=($(compgen -f -X '!*.@(ork|ORK)' -- "$cur")) ;;
                import) COMPREPLY=($(compgen -f -X '!*.@(ftm|FTM)' -- "$cur")) ;;
                *) COMPREPLY=($(compgen -f -X '!*.@(wav|WAV|flac|FLAC)' -- "$cur")) ;;
            esac
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -X '!*.@(ftm|FTM|wav|flac|mid|svg|png|tmb|TMB|txt)' -- "$cur") $(compgen -d -- "$cur"))
    fi
}
shopt -s extglob 2>/dev/null
complete -F _melo -o filenames melo
