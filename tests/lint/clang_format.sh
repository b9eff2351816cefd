#!/usr/bin/env bash
# Runs clang-format --dry-run -Werror over the C++ of the tree (*.cpp, *.h)
# with the project's .clang-format: fails on any file the style would change.
# Usage: clang_format.sh [SOURCE_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tracked_files.sh"
root=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}" && pwd)

sources=()
while IFS= read -r file; do
    case $file in
        *.cpp | *.h) sources+=("$file") ;;
    esac
done < <(tracked_files "$root")

cd "$root"
echo "$(clang-format --version), ${#sources[@]} files"
status=0
clang-format --style=file --dry-run -Werror "${sources[@]}" || status=$?
if [ "$status" -ne 0 ]; then
    echo "clang-format would change the files named above: clang-format -i FILE..." >&2
    exit "$status"
fi
echo "no findings"
