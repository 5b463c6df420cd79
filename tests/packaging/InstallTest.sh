#!/bin/sh
# The install rule, run as a packager runs it into a prefix of the case's
# own: the program, the run folder's data and help pages (the font a link
# to the system's), the desktop entry, the metainfo, the icons, the man
# page and the licence, nothing else; the desktop files pass their
# validators and the man page renders without a warning. Once as it is and
# once stripped. The build's own install script of the game's rules runs,
# which writes no manifest into the build folder.
#
#   InstallTest.sh CMAKE INSTALL_SCRIPT RUN_DIR FONT DESKTOP_ID VERSION
set -u
cmake=$1 script=$2 run=$3 font=$4 id=$5 version=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_STATE_HOME="$work/home/state" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
failed=0
fail() {
    echo "FAIL ($case): $*"
    failed=1
}

# The width, height and colour type of a PNG, from its signature and IHDR.
png_header() {
    od -An -tu1 -j0 -N26 "$1" | tr -s ' \n' '  ' | awk '{
        if ($1 != 137 || $2 != 80 || $3 != 78 || $4 != 71 || $13 != 73 || $14 != 72 || $15 != 68 || $16 != 82) {
            print "not-a-png"; exit
        }
        printf "%dx%d type %d\n", (($17 * 256 + $18) * 256 + $19) * 256 + $20, (($21 * 256 + $22) * 256 + $23) * 256 + $24, $26
    }'
}

# The kinds of install: as it is, and with --strip (CMAKE_INSTALL_DO_STRIP).
for case in plain strip; do
    prefix="$work/$case/usr"
    strip=0
    [ "$case" = strip ] && strip=1
    if ! "$cmake" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_DO_STRIP=$strip -P "$script" >"$work/$case.log" 2>&1; then
        fail "the install failed:"
        cat "$work/$case.log"
        continue
    fi

    # Nothing but the game: one program, and share/ holds only these.
    [ "$(ls "$prefix")" = "$(printf 'bin\nshare')" ] || fail "the prefix holds $(ls "$prefix" | tr '\n' ' ')"
    [ "$(ls "$prefix/bin")" = kestrane ] || fail "bin/ holds $(ls "$prefix/bin" | tr '\n' ' ')"
    [ -x "$prefix/bin/kestrane" ] || fail "bin/kestrane is not an executable"
    [ "$(ls "$prefix/share")" = "$(printf 'applications\ndoc\nicons\nkestrane\nman\nmetainfo')" ] ||
        fail "share/ holds $(ls "$prefix/share" | tr '\n' ' ')"

    # The symbol table goes with --strip, and only then.
    if readelf -S "$prefix/bin/kestrane" | grep -q '\.symtab'; then symbols=1; else symbols=0; fi
    [ $symbols -ne $strip ] || fail "the program's symbol table: $symbols"

    # The run folder's data and help pages, file for file; its font copy is a
    # link to the system's font instead.
    share="$prefix/share/kestrane"
    [ "$(ls "$share")" = "$(printf 'data\nhtml')" ] || fail "share/kestrane holds $(ls "$share" | tr '\n' ' ')"
    (cd "$run" && find data html -type f ! -path data/gfx/font/vagron.ttf | LC_ALL=C sort) >"$work/run.list"
    (cd "$share" && find data html -type f | LC_ALL=C sort) >"$work/installed.list"
    if ! cmp -s "$work/run.list" "$work/installed.list"; then
        fail "the data differ from the run folder's (< run folder, > installed):"
        diff "$work/run.list" "$work/installed.list" | grep '^[<>]' | head -n 20
    fi
    [ -s "$work/installed.list" ] || fail "no data installed"
    while read -r file; do
        cmp -s "$run/$file" "$share/$file" || fail "$file differs from the run folder's"
    done <"$work/installed.list"
    link="$share/data/gfx/font/vagron.ttf"
    [ -L "$link" ] && [ "$(readlink "$link")" = "$font" ] || fail "the font is not a link to $font"
    [ -z "$(find "$share" -type l ! -path "$share/data/gfx/font/vagron.ttf")" ] || fail "other links installed"

    # The desktop entry, the metainfo and the icons under one id, which the
    # entry and the metainfo name; the window's class is the program's name.
    entry="$prefix/share/applications/$id.desktop"
    metainfo="$prefix/share/metainfo/$id.metainfo.xml"
    [ "$(ls "$prefix/share/applications")" = "$id.desktop" ] || fail "applications/ holds $(ls "$prefix/share/applications")"
    [ "$(ls "$prefix/share/metainfo")" = "$id.metainfo.xml" ] || fail "metainfo/ holds $(ls "$prefix/share/metainfo")"
    desktop-file-validate "$entry" >"$work/desktop.out" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.out")"
    [ ! -s "$work/desktop.out" ] || fail "desktop-file-validate says: $(cat "$work/desktop.out")"
    appstreamcli validate --no-net "$metainfo" >"$work/metainfo.out" 2>&1 ||
        fail "appstreamcli validate: $(cat "$work/metainfo.out")"
    for line in Exec=kestrane Icon=$id StartupWMClass=kestrane 'Categories=Game;BoardGame;' Type=Application; do
        grep -qxF "$line" "$entry" || fail "the desktop entry lacks the line $line"
    done
    for element in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
        '<metadata_license>MIT</metadata_license>' '<project_license>MIT</project_license>' \
        "<release version=\"$version\"" '<binary>kestrane</binary>'; do
        grep -qF "$element" "$metainfo" || fail "the metainfo lacks $element"
    done
    [ "$(cd "$prefix/share/icons" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = \
        "./hicolor/128x128/apps/$id.png ./hicolor/256x256/apps/$id.png ./hicolor/48x48/apps/$id.png " ] ||
        fail "icons/ holds $(cd "$prefix/share/icons" && find . -type f | tr '\n' ' ')"
    for size in 48 128 256; do
        icon="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
        [ "$(png_header "$icon")" = "${size}x$size type 6" ] || fail "$icon is $(png_header "$icon"), not an RGBA ${size}x$size PNG"
    done

    # The man page, which groff renders without a warning, and the licence.
    page="$prefix/share/man/man6/kestrane.6"
    [ "$(ls "$prefix/share/man")" = man6 ] && [ "$(ls "$prefix/share/man/man6")" = kestrane.6 ] ||
        fail "man/ holds $(find "$prefix/share/man" -type f)"
    LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" >"$work/man.out" 2>&1 || fail "groff failed: $(cat "$work/man.out")"
    [ ! -s "$work/man.out" ] || fail "groff warns: $(cat "$work/man.out")"
    LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g' >"$work/man.txt"
    for text in -windowed -nologo -fullscreen --help --version XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME \
        "Kestrane $version"; do
        grep -qF -- "$text" "$work/man.txt" || fail "the man page does not say $text"
    done
    [ "$(ls "$prefix/share/doc")" = kestrane ] && [ "$(ls "$prefix/share/doc/kestrane")" = copyright ] ||
        fail "doc/ holds $(find "$prefix/share/doc" -type f)"
    grep -qx 'MIT License' "$prefix/share/doc/kestrane/copyright" || fail "the licence is not MIT's"
done
exit $failed
