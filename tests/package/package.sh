#!/usr/bin/env bash
# The .deb of this build folder: built with cpack, unpacked into a temporary root
# (no root rights needed), and what a user gets is run from there.
#   package.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- the package ----
# Under a group-writable umask, as where each user has a group of their own: the
# package's folders must not take it on.
(umask 0002 && cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) \
    || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/out/tivra_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single tivra_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

[ "$(dpkg-deb -f "$deb" Package)" = tivra ] || fail "the package is not named tivra"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# One package name a line, versions dropped ("a (>= 1), b | c" -> a, b, c).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')

root=$tmp/root
dpkg-deb -x "$deb" "$root"

# Exactly these files: nothing missing, no test program or library on the way.
# The unit goes where this system's systemd keeps packaged units (cli/Install.cmake).
unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null) || true
unit=${unit_dir:-/lib/systemd/system}/tivra-cli@.service
unit=${unit#/}
sysusers_dir=$(pkg-config --variable=sysusersdir systemd 2>/dev/null) || true
sysusers=${sysusers_dir:-/usr/lib/sysusers.d}/tivra.conf
sysusers=${sysusers#/}
expected=$tmp/expected
{
    printf '%s\n' usr/bin/tivra usr/bin/tivra-cli usr/bin/tivra-sim usr/bin/tivra-types \
        usr/libexec/tivra/tivra-start \
        usr/share/applications/tivra.desktop \
        usr/share/doc/tivra/copyright usr/share/doc/tivra/changelog.gz \
        usr/share/doc/tivra/examples/tivra-cli.conf \
        usr/share/icons/hicolor/scalable/apps/tivra.svg \
        usr/share/man/man1/tivra.1.gz usr/share/man/man1/tivra-cli.1.gz \
        usr/share/man/man1/tivra-sim.1.gz usr/share/man/man1/tivra-types.1.gz \
        "$unit" "$sysusers" \
        usr/share/tivra/Vexor.tp
    for j in "$src"/devices/types/*.json; do echo "usr/share/tivra/types/$(basename "$j")"; done
} | sort >"$expected"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/actual"
diff -u "$expected" "$tmp/actual" || fail "the package's files differ from the list above"
for p in usr/bin/tivra usr/bin/tivra-cli usr/bin/tivra-sim usr/bin/tivra-types usr/libexec/tivra/tivra-start; do
    [ -x "$root/$p" ] || fail "$p is not executable"
done

# Every library the programs link comes from a package the .deb depends on.
owner() {   # the package holding a library, under /lib or /usr/lib alike
    local f=$1 p
    for f in "$f" "${f#/usr}" "/usr${f}"; do
        p=$(dpkg-query -S "$f" 2>/dev/null) && [ -n "$p" ] && { p=${p%%$'\n'*}; echo "${p%%:*}"; return; }
    done
    return 1
}
seen_plot=0
for b in tivra tivra-cli tivra-sim tivra-types; do
    for lib in $(readelf -d "$root/usr/bin/$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldd "$root/usr/bin/$b" | awk -v l="$lib" '$1 == l { print $3 }')
        [ -n "$path" ] || fail "$b: $lib not found"
        pkg=$(owner "$path") || fail "$b: no package holds $path"
        grep -qxF "$pkg" <<<"$depends_names" || fail "$b links $lib of $pkg, which Depends lacks"
        if [[ ${lib,,} == libqcustomplot* ]]; then seen_plot=1; fi
    done
done
[ $seen_plot -eq 1 ] || fail "tivra links no QCustomPlot: the check above saw the wrong programs"
# tivra-cli runs where there is no display: no Qt Gui, let alone widgets.
! readelf -d "$root/usr/bin/tivra-cli" | grep -E 'NEEDED.*libQt6(Gui|Widgets|PrintSupport)' \
    || fail "tivra-cli links the Qt libraries above"
# Qt's Russian texts are loaded at start, not linked: the package that holds them is named.
qt_ru=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)/qtbase_ru.qm
pkg=$(owner "$qt_ru") || fail "no package holds $qt_ru"
grep -qxF "$pkg" <<<"$depends_names" || fail "Qt's Russian texts ($qt_ru) are in $pkg, which Depends lacks"

# ---- copyright and changelog ----
copyright=$root/usr/share/doc/tivra/copyright
[ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file names no GPL-3+"
cmp "$src/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3 the copyright file points to"
changelog=$root/usr/share/doc/tivra/changelog.gz
zcat "$changelog" >"$tmp/changelog"
version=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version) || fail "the changelog does not parse"
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "the changelog's newest entry is $version, the package $(dpkg-deb -f "$deb" Version)"
# Compressed without a name or time stamp (gzip -n: the header's flags and time are
# zero), so the same sources give the same package.
while IFS= read -r gz; do
    [ "$(od -An -tx1 -j3 -N5 "$root/$gz" | tr -d ' \n')" = 0000000000 ] || fail "$gz carries a name or time stamp"
done < <(cd "$root" && find . -name '*.gz')

# ---- lintian: no error or warning that the package's overrides do not explain ----
# No configuration file, no LINTIAN_* variables, no user folders and Debian's profile
# whatever the host's vendor: the same package gives the same verdict on any machine.
# Info and pedantic tags are shown; of them only the hardening ones are judged.
lintian_opts=(--no-cfg --ignore-lintian-env --no-user-dirs --profile debian --color never
              --tag-display-limit 0 --display-info --pedantic --show-overrides --fail-on error,warning)
lintian_rc=0
lintian "${lintian_opts[@]}" "$deb" >"$tmp/lintian.log" 2>&1 || lintian_rc=$?
sed 's/^/lintian: /' "$tmp/lintian.log"
[ $lintian_rc -eq 0 ] || fail "lintian exited with $lintian_rc: an error or warning above is not explained"
! grep -E '^[EW]: ' "$tmp/lintian.log" || fail "lintian reports the errors or warnings above"
# The programs are hardened as Debian's own are (CMakeLists.txt); lintian says so at
# info level only, so it is judged here. The C library's checked functions need
# optimisation: a Debug build goes without them.
hardening='hardening-no-(bindnow|relro|pie)'
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")" = Debug ] || hardening+='|hardening-no-fortify-functions'
! grep -E "^I: tivra: ($hardening) " "$tmp/lintian.log" || fail "the programs above are not hardened"
# An override that no longer matches explains nothing: it goes.
! grep -E '(unused|mismatched)-override' "$tmp/lintian.log" || fail "a lintian override above is stale"
# The package ships no overrides today; one added later says why, in a comment
# right above it (or above the group it belongs to).
overrides=$root/usr/share/lintian/overrides/tivra
if [ -e "$overrides" ]; then
    awk '/^#/ { why = 1; next } /^[[:space:]]*$/ { why = 0; next } !why { print; bad = 1 } END { exit bad }' \
        "$overrides" || fail "the lintian overrides above have no comment saying why"
fi
echo "lintian: $(grep -c '^[EWIPX]: ' "$tmp/lintian.log") tags shown, $(grep -c '^O: ' "$tmp/lintian.log") overridden, no error or warning left"

# ---- the device types ----
cmp "$build/Vexor.tp" "$root/usr/share/tivra/Vexor.tp" || fail "the shipped Vexor.tp is not the built one"
"$root/usr/bin/tivra-types" dump "$root/usr/share/tivra/Vexor.tp" >"$tmp/shipped.json" || fail "tivra-types dump"
"$build/tivra-types" dump "$build/Vexor.tp" >"$tmp/built.json"
grep -q '"name"' "$tmp/built.json" || fail "the build's dump holds no type"
cmp "$tmp/built.json" "$tmp/shipped.json" || fail "the unpacked tivra-types dumps other types than the build's"
# The shipped descriptions are the sources of the shipped file.
"$root/usr/bin/tivra-types" compile $(ls "$root"/usr/share/tivra/types/*.json | sort) "$tmp/again.tp" \
    || fail "tivra-types compile of the shipped descriptions"
cmp "$tmp/again.tp" "$root/usr/share/tivra/Vexor.tp" || fail "the shipped descriptions compile to another file"

# ---- menu entry and icon ----
desktop=$root/usr/share/applications/tivra.desktop
desktop-file-validate "$desktop" || fail "tivra.desktop does not validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = /usr/libexec/tivra/tivra-start ] || fail "Exec=$exec_line"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = tivra ] || fail "Icon= is not tivra"
rsvg-convert -w 48 -h 48 "$root/usr/share/icons/hicolor/scalable/apps/tivra.svg" -o "$tmp/icon.png" \
    || fail "the icon does not render"

# ---- man pages: clean troff, and tivra-sim's and tivra-cli's pages list exactly their options ----
for m in tivra tivra-cli tivra-sim tivra-types; do
    page=$root/usr/share/man/man1/$m.1.gz
    warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$m.1: $warnings"
    text=$(zcat "$page" | groff -k -man -Tutf8 2>/dev/null | col -b)
    grep -Eq "^ +$m +- " <<<"$text" || fail "$m.1 has no NAME line for $m"
done
options() { { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u; }   # none: empty
"$root/usr/bin/tivra-sim" --help | options >"$tmp/help.opts"
zcat "$root/usr/share/man/man1/tivra-sim.1.gz" | sed 's/\\-/-/g' | options >"$tmp/man.opts"
[ -s "$tmp/help.opts" ] || fail "tivra-sim --help lists no option"
diff -u "$tmp/help.opts" "$tmp/man.opts" || fail "tivra-sim.1 and tivra-sim --help name other options"
# tivra-cli.1: under ПАРАМЕТРЫ a subsection of the options all commands share and
# one per command; each command's --help names exactly those two, and the page
# (synopsis, examples and all) names no option that no --help has.
cli=$root/usr/bin/tivra-cli
zcat "$root/usr/share/man/man1/tivra-cli.1.gz" | sed 's/\\-/-/g' >"$tmp/cli.man"
subsection() {   # the lines of subsection $1 of the page
    awk -v want="$1" '/^\.SH / { on = 0 } /^\.SS / { t = substr($0, 5); gsub(/"/, "", t); on = (t == want) } on' "$tmp/cli.man"
}
subsection "Общие параметры" | options >"$tmp/cli.common"
[ -s "$tmp/cli.common" ] || fail "tivra-cli.1 has no subsection of common options"
: >"$tmp/cli.all"
for c in identify values archive clock config; do
    grep -qx "\.SS $c" "$tmp/cli.man" || fail "tivra-cli.1 has no subsection $c"
    "$cli" "$c" --help >"$tmp/cli.help" || fail "tivra-cli $c --help exited with $?"
    options <"$tmp/cli.help" >"$tmp/cli.help.opts"
    grep -qx -- --port "$tmp/cli.help.opts" || fail "tivra-cli $c --help lists no --port"
    { cat "$tmp/cli.common"; subsection "$c" | options; } | sort -u >"$tmp/cli.man.opts"
    diff -u "$tmp/cli.help.opts" "$tmp/cli.man.opts" || fail "tivra-cli.1 and tivra-cli $c --help name other options"
    cat "$tmp/cli.help.opts" >>"$tmp/cli.all"
done
"$cli" --help | options >>"$tmp/cli.all" || fail "tivra-cli --help"
sort -u -o "$tmp/cli.all" "$tmp/cli.all"
# (systemctl's --now in the examples is not tivra-cli's)
options <"$tmp/cli.man" | grep -vx -- --now | comm -23 - "$tmp/cli.all" >"$tmp/cli.stale"
[ ! -s "$tmp/cli.stale" ] || fail "tivra-cli.1 names options no --help has: $(tr '\n' ' ' <"$tmp/cli.stale")"

# ---- tivra-cli's systemd unit and its example instance file ----
unit_file=$root/$unit
grep -qx 'ExecStart=/usr/bin/tivra-cli $TIVRA_CLI_ARGS' "$unit_file" || fail "the unit does not start /usr/bin/tivra-cli"
grep -qx 'EnvironmentFile=/etc/tivra/%i.conf' "$unit_file" || fail "the unit reads no /etc/tivra/<instance>.conf"
# It runs as the package's fixed user (its stale lock files are its own), with
# no core file.
grep -qx 'User=tivra' "$unit_file" || fail "the unit does not run as the user tivra"
! grep -q '^DynamicUser=' "$unit_file" || fail "the unit still asks for a dynamic user"
grep -qx 'LimitCORE=0' "$unit_file" || fail "the unit allows core files"
# The postinst makes that user, in dialout, with systemd-sysusers: here in a
# scratch root holding the shipped file.
dpkg-deb -e "$deb" "$tmp/control"
sysroot=$tmp/sysroot
mkdir -p "$sysroot/etc" "$sysroot/$(dirname "$sysusers")"
cp "$root/$sysusers" "$sysroot/$sysusers"
DPKG_ROOT=$sysroot "$tmp/control/postinst" configure >"$tmp/postinst.log" 2>&1 || { cat "$tmp/postinst.log" >&2; fail "postinst"; }
grep -q '^tivra:' "$sysroot/etc/passwd" || fail "the postinst made no user tivra"
grep -Eq '^dialout:[^:]*:[0-9]+:(.*,)?tivra(,|$)' "$sysroot/etc/group" || fail "the user tivra is not in dialout"
# systemd's own check, with ExecStart= pointed at the unpacked program (the man
# page is not installed here, hence --man=no); as a template and as an instance.
sed "s|^ExecStart=/usr/bin/tivra-cli |ExecStart=$cli |" "$unit_file" >"$tmp/tivra-cli@.service"
for u in "$tmp/tivra-cli@.service" "$tmp/tivra-cli@.service:tivra-cli@plant1.service"; do
    verify=$(systemd-analyze verify --man=no "$u" 2>&1) || fail "systemd-analyze verify $u: $verify"
    [ -z "$verify" ] || fail "systemd-analyze verify $u: $verify"
done
# Each TIVRA_CLI_ARGS of the example (commented ones too), its lines joined at a
# trailing backslash as systemd joins them, is a command line tivra-cli takes: run
# on a port that does not exist, it ends at the port (3), not at its arguments (2).
example=$root/usr/share/doc/tivra/examples/tivra-cli.conf
awk 'cont { l = $0; if (commented) sub(/^#/, "", l) }
     !cont && /^#?TIVRA_CLI_ARGS=/ { cont = 1; commented = /^#/; l = $0; sub(/^#?TIVRA_CLI_ARGS=/, "", l); line = "" }
     cont { if (sub(/\\$/, "", l)) { line = line l; next } print line l; cont = 0 }' \
    "$example" >"$tmp/example.args"
[ "$(grep -c . "$tmp/example.args")" -ge 2 ] || fail "the example holds fewer than two TIVRA_CLI_ARGS"
grep -q -- '--password-file /run/credentials/tivra-cli@' "$tmp/example.args" || fail "the example names no credential"
while read -ra args; do
    for i in "${!args[@]}"; do
        if [ "${args[$i]}" = --port ]; then args[i+1]=$tmp/no-port; fi
    done
    rc=0
    (cd "$tmp" && timeout 20 "$cli" "${args[@]}" >/dev/null 2>"$tmp/example.err") || rc=$?
    [ $rc -eq 3 ] || fail "tivra-cli ${args[*]}: exit $rc, not 3 (the port): $(cat "$tmp/example.err")"
done <"$tmp/example.args"

# ---- the menu entry's start: a folder of the user's, seeded once, never overwritten ----
mkdir -m 700 "$tmp/run"
run_start() {   # the program offscreen, closed as a user would after a second
    XDG_RUNTIME_DIR=$tmp/run QT_QPA_PLATFORM=offscreen TIVRA_PROMPT_LOG="$tmp/prompts.log" TIVRA_SCREENSHOT="$tmp/shot.png:1" \
        timeout 60 "$root/usr/libexec/tivra/tivra-start" || fail "tivra-start exited with $?"
}
mkdir "$tmp/home"
(export HOME=$tmp/home; unset TIVRA_DIR; run_start)
cmp "$tmp/home/Tivra/Vexor.tp" "$root/usr/share/tivra/Vexor.tp" || fail "~/Tivra/Vexor.tp is not the shared one"
[ -f "$tmp/home/Tivra/Tivrac.cfg" ] || fail "the program did not run in ~/Tivra (no Tivrac.cfg there)"
[ -f "$tmp/shot.png" ] || fail "the program did not come up"

mkdir "$tmp/mine"
"$root/usr/bin/tivra-types" compile "$src/devices/types/40-tk101.json" "$tmp/mine/Vexor.tp"
cp "$tmp/mine/Vexor.tp" "$tmp/own.tp"
(export HOME=$tmp/home TIVRA_DIR=$tmp/mine; run_start)
cmp "$tmp/mine/Vexor.tp" "$tmp/own.tp" || fail "tivra-start replaced the user's Vexor.tp"
[ -f "$tmp/mine/Tivrac.cfg" ] || fail "the program did not run in \$TIVRA_DIR"
echo "package: all checks passed"
