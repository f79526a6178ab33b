# What the README recipe checks share: the recipe's text taken from README.md with only its folder
# lines changed, an archive of several hundred small TIFF files, the reference of one single run,
# and the checks of a finished archive. Sourced by the checks; needs KESTRUNE, MAKE_TIFFS, README.

skip() {
    echo "SKIPPED: $*"
    exit 77
}

fail() {
    echo "FAILED: $*"
    exit 1
}

# extract_recipe NAME ARCHIVE RESULTS: the script under "<!-- recipe: NAME -->" in the README, with
# its ARCHIVE= and RESULTS= lines pointing at the given folders and nothing else changed.
extract_recipe() {
    awk -v marker="<!-- recipe: $1 -->" '
        $0 == marker { found = 1; next }
        found && !inside && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' "$README" > "$work/recipe.txt"
    [ -s "$work/recipe.txt" ] || fail "README.md has no recipe marked <!-- recipe: $1 -->"
    [ "$(grep -c '^ARCHIVE=' "$work/recipe.txt")" = 1 ] && [ "$(grep -c '^RESULTS=' "$work/recipe.txt")" = 1 ] ||
        fail "the recipe $1 must name its folders on one ARCHIVE= and one RESULTS= line"
    sed -e "s|^ARCHIVE=.*|ARCHIVE='$2'|" -e "s|^RESULTS=.*|RESULTS='$3'|" "$work/recipe.txt"
}

# make_archive DIR: 336 files in nested folders with spaces in their names, the same names in
# every folder, extensions in mixed case (.tif, .TIF, .tiff, .Tif), and a text file that no run takes.
make_archive() {
    "$MAKE_TIFFS" "$work/set" > /dev/null || fail "make_test_tiffs could not write its files"
    for folder in "box 1" "box 1/a" "box 2" "box 2/b c" "d" "d/e/f"; do
        mkdir -p "$1/$folder"
        for file in "$work/set"/*.tif; do
            name=$(basename "$file" .tif)
            case $folder in
                "box 1") extension=tif ;;
                "box 1/a") extension=TIF ;;
                "box 2"*) extension=tiff ;;
                *) extension=Tif ;;
            esac
            cp "$file" "$1/$folder/$name.$extension"
        done
    done
    echo "not a scan" > "$1/box 1/notes.txt"
}

# documents_below DIR: every document below DIR, relative to it, sorted.
documents_below() {
    (cd "$1" && find . -name '*.doc' -type f | LC_ALL=C sort)
}

# check_archive ARCHIVE RESULTS: every input has exactly one document, byte-identical to what one
# single run gives, and the reports together give every input a final line saying ok or skipped.
check_archive() {
    mkdir -p "$work/single"
    (cd "$1" && "$KESTRUNE" --convert --separate --mirror --quiet --output "$work/single" .) ||
        fail "the single reference run failed"
    inputs=$(cd "$1" && "$KESTRUNE" --list-inputs . | wc -l)
    documents_below "$work/single" > "$work/single.txt"
    documents_below "$2" > "$work/results.txt"
    [ "$(wc -l < "$work/single.txt")" = "$inputs" ] || fail "the single run gave $(wc -l < "$work/single.txt") documents for $inputs inputs"
    diff "$work/single.txt" "$work/results.txt" > "$work/diff.txt" ||
        { head -20 "$work/diff.txt"; fail "the documents differ from those of a single run (- single, + recipe)"; }
    while IFS= read -r document; do
        cmp -s "$work/single/$document" "$2/$document" || fail "$document differs from the single run's"
    done < "$work/single.txt"
    # The last line of each input is its state.
    jq -rn 'reduce inputs as $l ({}; .[$l.input] = $l.status) | to_entries[] | "\(.value)\t\(.key)"' \
        "$2"/report-*.jsonl > "$work/states.txt" || fail "a report line is not JSON"
    [ "$(wc -l < "$work/states.txt")" = "$inputs" ] ||
        fail "the reports name $(wc -l < "$work/states.txt") inputs, not $inputs"
    if grep -v -e '^ok	' -e '^skipped	' "$work/states.txt"; then
        fail "these inputs' last state is not ok or skipped"
    fi
    # The README's own check agrees: nothing left to do.
    extract_recipe left "$1" "$2" > "$work/left.sh"
    left=$(sh "$work/left.sh") || fail "the README's check of what is left failed"
    [ -z "$left" ] || fail "the README's check names inputs left: $left"
    echo "$inputs inputs, $inputs documents identical to a single run's, every final report line ok or skipped"
}

# descendants PID: the processes below PID, one id a line.
descendants() {
    ps -e -o pid= -o ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root && p != root) print p } }'
}
