#!/bin/sh
# The Debian package CPack makes from the build's configuration, in a folder
# of the case's own: its name, its control fields (Depends: the libraries
# the game links, found by dpkg-shlibdeps, and what it uses without linking)
# and its contents, the game alone under /usr, stripped, its font a link to
# the system's.
#
#   PackageTest.sh CPACK CPACK_CONFIG FONT DESKTOP_ID VERSION
set -u
cpack=$1 config=$2 font=$3 id=$4 version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_STATE_HOME="$work/home/state" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

if ! "$cpack" -G DEB -B "$work/out" --config "$config" >"$work/cpack.log" 2>&1; then
    echo "FAIL: cpack failed:"
    cat "$work/cpack.log"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/kestrane_${version}_$arch.deb"
if [ ! -f "$deb" ]; then
    echo "FAIL: no $deb; cpack made $(find "$work/out" -maxdepth 1 -name '*.deb')"
    exit 1
fi

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = kestrane ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "Section: $(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
# One package a line, without its version.
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/ *$//' >"$work/depends"
# What the game links (SDL and its image, font and sound libraries, lib3ds,
# Lua, libjpeg, OpenGL, the C++ runtime) and what it uses without linking.
for package in 'libsdl1\.2debian' 'libsdl-image1\.2' 'libsdl-ttf2\.0-0' 'libsdl-mixer1\.2' 'lib3ds-1-3' \
    'liblua5\.4-0' 'libjpeg62-turbo' 'libgl1' 'libc6' 'libstdc\+\+6' \
    'libgl1-mesa-dri' 'xdg-utils' 'fonts-dejavu-core'; do
    grep -Eqx "$package" "$work/depends" || fail "Depends does not name $package: $depends"
done

# The contents: the game under /usr, nothing else.
dpkg-deb -c "$deb" | awk '{ name = $6; for (i = 7; i <= NF; ++i) name = name " " $i; print substr($1, 1, 1) " " name }' \
    >"$work/contents"
grep -v '^[-dl] \./usr/\(bin\|share\)/\?' "$work/contents" | grep -v '^d \./$\|^d \./usr/$' >"$work/outside" || true
[ ! -s "$work/outside" ] || fail "the package holds more than /usr/bin and /usr/share: $(head -n 5 "$work/outside")"
[ "$(grep '^- \./usr/bin/' "$work/contents")" = "- ./usr/bin/kestrane" ] ||
    fail "usr/bin holds $(grep ' \./usr/bin/.' "$work/contents" | tr '\n' ' ')"
for file in "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml" \
    "./usr/share/icons/hicolor/48x48/apps/$id.png" "./usr/share/icons/hicolor/128x128/apps/$id.png" \
    "./usr/share/icons/hicolor/256x256/apps/$id.png" ./usr/share/man/man6/kestrane.6 \
    ./usr/share/doc/kestrane/copyright ./usr/share/kestrane/data/scriptdemo.lub ./usr/share/kestrane/html/ar01s04s03.html; do
    grep -qxF -- "- $file" "$work/contents" || fail "the package lacks $file"
done
grep -qxF "l ./usr/share/kestrane/data/gfx/font/vagron.ttf -> $font" "$work/contents" ||
    fail "the font is not a link to $font: $(grep vagron "$work/contents")"
[ "$(grep -c '^l ' "$work/contents")" -eq 1 ] || fail "other links: $(grep '^l ' "$work/contents")"
if grep -q 'assetgen\|Test\|[Ff]uzz\|[Bb]ench' "$work/contents"; then
    fail "the package holds the tools' files: $(grep 'assetgen\|Test\|[Ff]uzz\|[Bb]ench' "$work/contents" | head -n 5)"
fi

# Owned by root, the program executable, every other file read-only for all.
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && !($1 == ($6 == "./usr/bin/kestrane" ? "-rwxr-xr-x" : "-rw-r--r--") && $2 == "root/root") {
    print $1, $2, $6 }' >"$work/modes"
[ ! -s "$work/modes" ] || fail "files of other modes or owners: $(head -n 5 "$work/modes")"

# The program as installed: stripped.
dpkg-deb -x "$deb" "$work/root"
readelf -S "$work/root/usr/bin/kestrane" | grep -q '\.symtab' && fail "the packaged program is not stripped"
exit $failed
