#!/usr/bin/env bash
# The man pages and completions made from the option table, read by the
# tools that read them: mandoc finds nothing to warn about, every option
# --help names is in the man page and the other way round, and bash's
# completion completes commands, options, formats, languages and models.
# zsh and fish parse theirs.
#   program_docs_test.sh PARLUNE_CLI PARLUNE_OR_EMPTY DOCS_DIR
set -uo pipefail
cli=$1 app=$2 docs=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Long options as a text names them, one a line.
long_options() { grep -oE -- '(^|[^a-z-])--?[a-z][a-z0-9-]+' | grep -oE -- '--?[a-z][a-z0-9-]+' | sort -u; }
man_text() { mandoc -T ascii "$1" | col -bx; }

check_page() {
    local program=$1 page=$2
    [[ -s $page ]] || { fail "$page is missing"; return; }
    local lint
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint on $page: $lint"
    [[ -z $lint ]] || fail "mandoc -T lint on $page: $lint"
    local help man
    help=$("$program" --help | long_options | grep -- '^--' )
    man=$(man_text "$page" | sed -n '/^OPTIONS/,/^[A-Z][A-Z ]*$/p' | long_options | grep -- '^--')
    local missing
    missing=$(comm -23 <(echo "$help") <(echo "$man"))
    [[ -z $missing ]] || fail "$page lacks what $program --help names: $missing"
    missing=$(comm -13 <(echo "$help") <(echo "$man"))
    [[ -z $missing ]] || fail "$program --help lacks what $page names: $missing"
}

check_page "$cli" "$docs/parlune-cli.1"
if [[ -n $app ]]; then
    check_page "$app" "$docs/parlune.1"
    # Qt's options are one dash and whole in both.
    QT_QPA_PLATFORM=offscreen "$app" --help | grep -q -- '-platform NAME' || fail "parlune --help lacks -platform"
    man_text "$docs/parlune.1" | grep -q -- '-platform NAME' || fail "parlune.1 lacks -platform"
fi
man_text "$docs/parlune-cli.1" | tr -s '\n ' '  ' | grep -q -- '(default: auto)' || fail "parlune-cli.1 does not say the language's default is auto"

# completes WORDS...: what bash's completion offers for the last word.
completes() {
    bash --norc --noprofile -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _parlune_cli
        printf "%s\n" "${COMPREPLY[@]}"' completes "$docs/bash/parlune-cli" "$@"
}
expect_completion() {
    local expected=$1; shift
    completes "$@" | grep -qxF -- "$expected" || fail "bash completes '$*' without '$expected': $(completes "$@" | tr '\n' ' ')"
}
expect_completion transcribe parlune-cli tra
expect_completion --formats parlune-cli transcribe --form
expect_completion --max-queue parlune-cli serve --max-q
expect_completion -V parlune-cli -
expect_completion srt parlune-cli transcribe -f s
expect_completion txt,srt parlune-cli transcribe --formats txt,s
expect_completion srt parlune-cli export --formats = s
expect_completion de parlune-cli listen -l d
expect_completion auto parlune-cli transcribe --language a
expect_completion base-q5_1 parlune-cli models download base
expect_completion export parlune-cli library ex
if completes parlune-cli listen --form | grep -qx -- --max-input; then fail "listen is offered transcribe's options"; fi

if command -v zsh >/dev/null; then
    zsh -n "$docs/zsh/_parlune-cli" || fail "zsh cannot parse _parlune-cli"
else
    echo "zsh is not installed: its completion is not parsed"
fi
if command -v fish >/dev/null; then
    fish -n "$docs/fish/parlune-cli.fish" || fail "fish cannot parse parlune-cli.fish"
    out=$(fish -c "source $docs/fish/parlune-cli.fish; complete -C 'parlune-cli transcribe -f '" 2>&1)
    grep -q '^srt' <<<"$out" || fail "fish completes no format after -f: $out"
else
    echo "fish is not installed: its completion is not parsed"
fi
((failures == 0)) && echo "program docs: all checks passed"
exit $((failures > 0))
