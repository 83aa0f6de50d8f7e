#!/usr/bin/env bash
# Formats every C++ file of the repository with .clang-format.
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   changes nothing; lists the files that differ and fails when there are any
# VRX_CLANG_FORMAT names the program (default clang-format-14, the version the style was tuned with).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${VRX_CLANG_FORMAT:-clang-format-14}
if ! command -v "$tool" >/dev/null; then
    echo "format.sh: $tool not found (scripts/deps.sh installs it)" >&2
    exit 2
fi
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ ${#files[@]} -eq 0 ]; then
    echo "format.sh: no C++ files found" >&2
    exit 2
fi
if [ $check -eq 0 ]; then
    "$tool" -i --style=file -- "${files[@]}"
    exit 0
fi
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
bad=()
for f in "${files[@]}"; do
    # clang-format's own failure (unreadable file, bad style file) stops the check instead of passing it.
    if ! "$tool" --style=file -- "$f" >"$tmp"; then
        echo "format.sh: $tool failed on $f" >&2
        exit 2
    fi
    cmp -s "$tmp" "$f" || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    printf '%s\n' "${bad[@]}"
    echo "format.sh: ${#bad[@]} of ${#files[@]} files are not formatted; run scripts/format.sh" >&2
    exit 1
fi
echo "format.sh: ${#files[@]} files formatted"
