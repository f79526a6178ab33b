#!/bin/sh
# The bash completion as a user meets it: an interactive bash on a terminal (script(1) gives it
# one) loads the completion, lines are typed with Tab, and a stand-in for kestrune prints the
# arguments the finished line gives it, one a line. Names with spaces and quotes must stay whole.
# Usage: completioncheck.sh SOURCE_DIR
set -u
completion=$(realpath "$1/packaging/kestrune.bash-completion")
command -v bash > /dev/null || { echo "SKIPPED: bash is not installed"; exit 77; }
command -v script > /dev/null || { echo "SKIPPED: script (Debian package bsdutils) is not installed"; exit 77; }
work=$(mktemp -d)
trap "rm -rf \"$work\"" EXIT
mkdir -p "$work/box 6" "$work/it's" "$work/out dir"
touch "$work/box 6/scan 1.tif" "$work/it's/fax.tif"
cat > "$work/rc" <<END
kestrune() { printf '<%s>\n' "\$@"; }
[ -f '$completion' ] || echo '<no completion file>'
. '$completion'
END

# Each line: what is typed (\t: Tab) | the arguments kestrune gets.
cat > "$work/cases" <<'END'
kestrune --convert box\t\t|<--convert><box 6/scan 1.tif>
kestrune "box 6/s\t|<box 6/scan 1.tif>
kestrune 'box 6/s\t|<box 6/scan 1.tif>
kestrune "it's/\t|<it's/fax.tif>
kestrune --output out\t box\t\t|<--output><out dir/><box 6/scan 1.tif>
kestrune --report box\\ 6/s\t|<--report><box 6/scan 1.tif>
kestrune --exi\t sk\t --list-in\t|<--existing><skip><--list-inputs>
kestrune --ocr-pl\t un\t|<--ocr-placement><under>
END
failed=0
while IFS='|' read -r typed expected; do
    got=$(printf 'cd "%s"\n. ./rc\n%b\nexit\n' "$work" "$typed" |
          TERM=dumb timeout 20 script -qc "bash --norc --noprofile -i" /dev/null | grep -a '^<' | tr -d '\r\n')
    if [ "$got" != "$expected" ]; then
        echo "typed: $typed"
        echo "  got:      $got"
        echo "  expected: $expected"
        failed=1
    fi
done < "$work/cases"
[ $failed = 0 ] && echo "every line completes with its names whole"
exit $failed
