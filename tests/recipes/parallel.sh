#!/bin/sh
# Runs one of the README's GNU parallel recipes as written, with only its folder lines changed:
# two job slots on this machine (and for parallel-ssh its other hosts too, each reached through a
# stand-in for ssh that runs the command here) over an archive of several hundred files, one job
# killed by its process id midway, then the recipe run again as the README says. Every input must
# end with exactly one document, byte-identical to a single run's, and the reports must give each
# a final line of ok or skipped.
# Usage: parallel.sh parallel|parallel-ssh KESTRUNE MAKE_TEST_TIFFS README.md
set -u
RECIPE=$1
KESTRUNE=$(realpath "$2")
MAKE_TIFFS=$(realpath "$3")
README=$(realpath "$4")
. "$(dirname "$0")/common.sh"

command -v parallel > /dev/null || skip "GNU parallel is not installed (Debian package parallel; scripts/install-deps.sh test installs it)"
command -v jq > /dev/null || skip "jq is not installed (Debian package jq)"

work=$(mktemp -d)
recipe_pid=
cleanup() {
    # The recipe runs in a process group of its own: whatever of it is left ends with the check.
    [ -n "$recipe_pid" ] && kill -KILL -- "-$recipe_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$work/bin" "$work/temp" "$work/home"
ln -s "$KESTRUNE" "$work/bin/kestrune"
PATH="$work/bin:$PATH"
HOME="$work/home"
TEMP="$work/temp"
SOURCE_DATE_EPOCH=1700000000
# Two job slots, through parallel's own environment variable, so the recipe's text stays as it is.
PARALLEL=-j2
export PATH HOME TEMP SOURCE_DATE_EPOCH PARALLEL
if [ "$RECIPE" = parallel-ssh ]; then
    # Every host is this machine: the command parallel sends through ssh runs here as sshd would
    # run it, in the user's login shell with SHELL set (parallel's remote side starts the job with
    # $SHELL, and a CI's environment may have none), and the hosts that were reached are noted.
    cat > "$work/bin/ssh-here" <<'END'
#!/bin/sh
while [ $# -gt 0 ]; do case $1 in -*) shift ;; *) break ;; esac; done
echo "$1" >> "$HOME/hosts.log"
shift
[ "${1:-}" = -- ] && shift
SHELL=$(getent passwd "$(id -u)" | cut -d: -f7)
case $SHELL in ''|*/nologin|*/false) SHELL=/bin/sh ;; esac
export SHELL
exec "$SHELL" -c "$*"
END
    chmod +x "$work/bin/ssh-here"
    PARALLEL_SSH="$work/bin/ssh-here"
    export PARALLEL_SSH
fi
unset DISPLAY WAYLAND_DISPLAY

archive="$work/archive with space"
results="$work/results"
make_archive "$archive"
extract_recipe "$RECIPE" "$archive" "$results" > "$work/convert.sh"
inputs=$(cd "$archive" && kestrune --list-inputs . | wc -l)

setsid sh "$work/convert.sh" > "$work/first.log" 2>&1 &
recipe_pid=$!
# Midway: some documents written, many to go; then one job is killed as the out-of-memory killer would.
for _ in $(seq 600); do
    [ "$(find "$results" -name '*.doc' 2> /dev/null | wc -l)" -ge 40 ] && break
    sleep 0.1
done
victim=
for pid in $(descendants "$recipe_pid"); do
    if [ "$(cat "/proc/$pid/comm" 2> /dev/null)" = kestrune ]; then
        victim=$pid
        break
    fi
done
[ -n "$victim" ] || fail "no job of the recipe was running to be stopped"
kill -KILL "$victim"
wait "$recipe_pid" && fail "the first run ended well although a job was killed"
recipe_pid=
done_first=$(documents_below "$results" | wc -l)
[ "$done_first" -lt "$inputs" ] || fail "the first run converted every file although a job was killed"
echo "first run: job $victim killed, $done_first of $inputs documents"
# The README's check of what is left names at least every input without its document, those of
# the killed job that never got a report line among them.
extract_recipe left "$archive" "$results" > "$work/left.sh"
left_first=$(sh "$work/left.sh" | wc -l)
[ "$left_first" -ge $((inputs - done_first)) ] ||
    fail "the README's check names $left_first inputs left, but $((inputs - done_first)) have no document"
echo "the README's check names $left_first inputs left"

sh "$work/convert.sh" > "$work/second.log" 2>&1 || { cat "$work/second.log"; fail "the rerun did not end well"; }
check_archive "$archive" "$results"
if [ "$RECIPE" = parallel-ssh ]; then
    [ -s "$HOME/hosts.log" ] || fail "no job went to another host"
    echo "hosts reached through ssh: $(sort -u "$HOME/hosts.log" | tr '\n' ' ')"
fi
