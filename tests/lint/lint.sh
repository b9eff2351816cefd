#!/usr/bin/env bash
# The tree's lint, one tool at a time:
#   lint.sh shellcheck [SOURCE_DIR]     every shell script: the *.sh files and
#                                       those whose first line runs bash or
#                                       sh (settings: .shellcheckrc)
#   lint.sh clang-format [SOURCE_DIR]   every C++ file (*.cpp, *.h), checked
#                                       with --dry-run -Werror against the
#                                       project's .clang-format
# The files are what git tracks and the new ones it does not ignore (without
# git, every file outside the build folders), so that moves and new files
# count. Fails on any finding.
set -euo pipefail
tool=${1:?usage: lint.sh shellcheck|clang-format [SOURCE_DIR]}
root=$(cd "${2:-$(dirname "${BASH_SOURCE[0]}")/../..}" && pwd)
cd "$root"

tree_files() {
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . \( -name build -o -name .git \) -prune -o -type f -print | sed 's|^\./||'
    fi
}

files=()
while IFS= read -r file; do
    [ -f "$file" ] || continue  # deleted, not yet committed
    case $tool:$file in
        shellcheck:*.sh | clang-format:*.cpp | clang-format:*.h) files+=("$file") ;;
        shellcheck:*) head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh( |$)' && files+=("$file") ;;
    esac
done < <(tree_files)

echo "$tool ($($tool --version | grep -m 1 -i -o "version.*")), ${#files[@]} files"
case $tool in
    shellcheck) shellcheck "${files[@]}" ;;
    clang-format)
        clang-format --style=file --dry-run -Werror "${files[@]}" ||
            { echo "clang-format would change the files named above (clang-format -i FILE...)" >&2; exit 1; }
        ;;
    *) echo "unknown tool: $tool" >&2; exit 2 ;;
esac
echo "no findings"
