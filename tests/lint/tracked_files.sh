# shellcheck shell=bash
# Sourced by the lint tests. tracked_files ROOT: the files of the tree at
# ROOT, one a line, relative to it: what git tracks and the new files it does
# not ignore; without git, every file outside the build folders.
tracked_files() {
    if git -C "$1" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$1" ls-files --cached --others --exclude-standard
    else
        (cd "$1" && find . \( -name build -o -name .git \) -prune -o -type f -print | sed 's|^\./||')
    fi | while IFS= read -r file; do
        [ ! -f "$1/$file" ] || printf '%s\n' "$file"
    done
}
