#!/bin/sh
# scripts/build-unchanged, the check scripts/test runs each stage's tests
# through, on a scratch build folder: each case runs a command that changes
# the folder one way (or none), and the check must fail exactly when the
# folder changed, naming the path, and pass on the command's own status.
# A rewrite in place of the same size whose mtime is set back, and a file
# replaced by a copy of itself, must show as much as a new or a lost file.
#
#   BuildUnchangedTest.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A small build folder: an object and a library outside the run folder, the
# run folder with its game, a link, and what CTest writes on a run.
make_build() {
    rm -rf "$work/build"
    mkdir -p "$work/build/src/files/CMakeFiles" "$work/build/run/data" "$work/build/Testing/Temporary" \
        "$work/build/tests/files"
    printf 'object code\n' >"$work/build/src/files/CMakeFiles/Reader.cpp.o"
    printf 'archive of objects\n' >"$work/build/src/files/libkestrane_files.a"
    printf 'tiles = 28\n' >"$work/build/run/data/rules.lua"
    printf '#!/bin/sh\n' >"$work/build/run/kestrane"
    chmod +x "$work/build/run/kestrane"
    ln -s ../src/files/libkestrane_files.a "$work/build/run/library"
    printf 'log\n' >"$work/build/Testing/Temporary/LastTest.log"
    printf 'add_test()\n' >"$work/build/tests/files/FilesTest[1]_tests.cmake"
}

# expect NAME STATUS PATTERN COMMAND: runs the check around the shell
# command in a fresh scratch build folder ($b in the command, $work_ref a
# scratch file beside it); its status must be STATUS and, unless PATTERN is
# empty, a line of its error stream must match the extended regular
# expression PATTERN.
expect() {
    name=$1 status=$2 pattern=$3 command=$4
    make_build
    got=0
    b="$work/build" work_ref="$work/ref" bash "$script" "$work/build" sh -c "$command" 2>"$work/$name.err" || got=$?
    ok=1
    if [ "$got" -ne "$status" ]; then
        echo "FAIL $name: status $got, expected $status"
        ok=0
    fi
    if [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$work/$name.err"; then
        echo "FAIL $name: no line of the error stream matches: $pattern"
        ok=0
    fi
    if [ "$ok" -eq 0 ]; then
        sed 's/^/  | /' "$work/$name.err"
        failed=1
    fi
}

# A command that reads the folder leaves it as it was, and its status is
# the check's.
expect reads 0 '' 'cat "$b/run/data/rules.lua" "$b/src/files/libkestrane_files.a" >/dev/null'
expect fails-unchanged 3 '' 'exit 3'
# CTest's own writes are left aside.
expect ctest-writes 0 '' 'echo more >>"$b/Testing/Temporary/LastTest.log"; echo x >"$b/tests/files/FilesTest[1]_tests.cmake"'

# A hard link to the game made and removed again, as the window suites do to
# start it from a folder of their own, changes nothing.
expect game-linked 0 '' 'ln "$b/run/kestrane" "$work_ref"; "$work_ref"; rm "$work_ref"'

# Rewrites in place of the same size, the mtime set back as it was, outside
# the run folder (only the ctime tells them) and in it (its hashes).
expect same-size-object 1 '^[<>] src/files/CMakeFiles/Reader\.cpp\.o: ' \
    'f="$b/src/files/CMakeFiles/Reader.cpp.o"; touch -r "$f" "$work_ref"; printf "OBJECT CODE\n" >"$f"; touch -r "$work_ref" "$f"'
expect same-size-library 1 '^[<>] src/files/libkestrane_files\.a: ' \
    'f="$b/src/files/libkestrane_files.a"; touch -r "$f" "$work_ref"; printf "archive of OBJECTS\n" | dd of="$f" conv=notrunc status=none; touch -r "$work_ref" "$f"'
expect same-size-run-folder 1 '^[<>] [0-9a-f]+  run/data/rules\.lua$' \
    'f="$b/run/data/rules.lua"; touch -r "$f" "$work_ref"; printf "tiles = 99\n" >"$f"; touch -r "$work_ref" "$f"'
# The same bytes written again, and a file replaced by a copy of itself.
expect same-bytes 1 '^[<>] src/files/CMakeFiles/Reader\.cpp\.o: ' \
    'f="$b/src/files/CMakeFiles/Reader.cpp.o"; cat "$f" >"$work_ref"; cat "$work_ref" >"$f"'
expect replaced-by-copy 1 '^[<>] src/files/libkestrane_files\.a: ' \
    'f="$b/src/files/libkestrane_files.a"; cp -p "$f" "$f.new"; mv "$f.new" "$f"'
# Paths that come, go or change their kind.
expect new-file 1 '^> tests/files/left-behind\.png: ' 'echo png >"$b/tests/files/left-behind.png"'
expect lost-file 1 '^< run/data/rules\.lua: ' 'rm "$b/run/data/rules.lua"'
expect new-folder 1 '^> run/saves: folder' 'mkdir "$b/run/saves"'
expect mode 1 '^> run/data/rules\.lua: file, mode 600' 'chmod 600 "$b/run/data/rules.lua"'
expect relinked 1 '^> run/library: type l -> elsewhere' 'ln -sfn elsewhere "$b/run/library"'
# A command that fails and changes the folder keeps its own status.
expect fails-changed 4 '^> run/stray: ' 'echo x >"$b/run/stray"; exit 4'

exit "$failed"
