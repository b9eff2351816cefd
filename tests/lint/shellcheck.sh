#!/usr/bin/env bash
# Runs shellcheck over every shell script of the tree: the *.sh files and the
# files whose first line runs bash or sh. Settings: .shellcheckrc at the top.
# Usage: shellcheck.sh [SOURCE_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tracked_files.sh"
root=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}" && pwd)

scripts=()
while IFS= read -r file; do
    case $file in
        *.sh) scripts+=("$file") ;;
        *) head -n 1 "$root/$file" | grep -qE '^#!.*[/ ](ba)?sh( |$)' && scripts+=("$file") ;;
    esac
done < <(tracked_files "$root")

cd "$root"
echo "shellcheck $(shellcheck --version | sed -n 's/^version: //p'), ${#scripts[@]} scripts"
shellcheck "${scripts[@]}"
echo "no findings"
