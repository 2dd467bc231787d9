#!/usr/bin/env bash
# Checks the design map (docs/DESIGN.md, or the file named) against the code:
#   - every backticked name is one the code has: a path that exists (a folder ends in
#     "/"; an include's path is taken under src/), a file name found in the tree, or a name (its parts "A::B" alike, a call's "()"
#     aside) found as a word in src/, tests/, bench/ or scripts/; of a name "A::B" the last
#     part must stand in a file that names the first;
#   - no line is longer than LIMIT characters (400 unless set).
# Prints what it finds wanting and the page's size; exits 1 when something is wanting.
set -u
cd "$(dirname "$0")/.." || exit 2
page=${1:-docs/DESIGN.md}
limit=${LIMIT:-400}
trees=(src tests bench scripts)
wanting=0

found_word() { grep -rqw --exclude="$(basename "$0")" -- "$1" "${trees[@]}"; }
files_with() { grep -rlw --exclude="$(basename "$0")" -- "$1" "${trees[@]}" | sort; }

while IFS= read -r name; do
    case "$name" in
    */*)
        [ -e "${name%/}" ] || [ -e "src/${name%/}" ] && continue ;;
    *.h | *.cpp | *.py | *.sh | *.json | *.supp | *.txt | *.in)
        [ -n "$(find "${trees[@]}" data -name "$name" -print -quit 2>/dev/null)" ] && continue ;;
    *)
        plain=${name%()}
        if [[ "$plain" =~ ^[A-Za-z_][A-Za-z0-9_-]*(::[A-Za-z_][A-Za-z0-9_]*)*$ ]]; then
            first=${plain%%::*}
            last=${plain##*::}
            if [ "$first" = "$last" ]; then
                found_word "$first" && continue
            elif [ -n "$(comm -12 <(files_with "$first") <(files_with "$last"))" ]; then
                continue
            fi
        else
            echo "not a name: \`$name\`"
            wanting=1
            continue
        fi ;;
    esac
    echo "not in the code: \`$name\`"
    wanting=1
done < <(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)

awk -v limit="$limit" 'length($0) > limit { printf "line %d: %d characters\n", NR, length($0); bad = 1 }
    END { exit bad }' "$page" || wanting=1

longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$page")
echo "$page: $(wc -c <"$page") bytes, $(wc -w <"$page") words, longest line $longest characters"
exit $wanting
