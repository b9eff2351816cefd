#!/usr/bin/env bash
# The tree configured and built as a distribution does, apart from the
# presets:
# - a plain configure needs none of the tests' tools (GoogleTest hidden from
#   CMake) and builds no test;
# - the caller's _FORTIFY_SOURCE level (3, as newer releases set it) wins:
#   the project adds no second one, which would not even compile with
#   warnings as errors ("_FORTIFY_SOURCE" redefined);
# - with TIPPOMAT_HARDENING=OFF the project adds no hardening flag of its own.
# Only the portable core is built (TIPPOMAT_QT=OFF): the flags are the
# project's, whatever the front end.
#   build_flags.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?the source folder}" && pwd)
source "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset CXXFLAGS CPPFLAGS LDFLAGS

# configure NAME [CMAKE_ARGS...]: configures the core into $work/NAME, with
# CXXFLAGS from the environment; the output goes to $work/NAME.log.
configure() {
    local name=$1
    shift
    cmake -S "$source_dir" -B "$work/$name" -G Ninja -DTIPPOMAT_QT=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; return 1; }
}
# flags NAME: the compile command of one core source.
flags() { grep -F '"command"' "$work/$1/compile_commands.json" | grep -F 'wait_draw.cpp' | head -n 1; }

echo "--- a plain configure: no test tools"
check "configures with GoogleTest out of CMake's sight" configure plain -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
check "no test in it" bash -c "! grep -q '^add_test' '$work/plain/CTestTestfile.cmake' 2>/dev/null"

echo "--- the caller's _FORTIFY_SOURCE=3"
export CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3"
check "configures" configure fortify3 -DTIPPOMAT_WERROR=ON
unset CXXFLAGS
flags fortify3
check "the caller's level alone" bash -c \
    "grep -q -- '-D_FORTIFY_SOURCE=3' <<<'$(flags fortify3)' && ! grep -q -- '-D_FORTIFY_SOURCE=2' <<<'$(flags fortify3)'"
check "the core builds with warnings as errors" nice cmake --build "$work/fortify3" --target tippomat_core

echo "--- the project's own flags: on by default, off on request"
check "configures" configure defaults
check "by default: fortified and with the stack protector" bash -c \
    "grep -q -- '-D_FORTIFY_SOURCE=2' <<<'$(flags defaults)' && grep -q -- '-fstack-protector-strong' <<<'$(flags defaults)'"
check "configures with TIPPOMAT_HARDENING=OFF" configure off -DTIPPOMAT_HARDENING=OFF
check "then none of its flags" bash -c \
    "! grep -qE -- '_FORTIFY_SOURCE|-fstack-protector|format-security' <<<'$(flags off)'"
finish
