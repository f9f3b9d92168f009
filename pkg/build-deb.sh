#!/usr/bin/env bash
# Builds the Debian package of ZOLT: zolt_<version>_<arch>.deb.
#
#   pkg/build-deb.sh [--lintian] SOURCE TREE OUTDIR [JOBS]
#
# SOURCE is the source tree; TREE the build tree to configure and build (for
# /usr, with the distribution's hardening flags); OUTDIR where the package
# goes. The files are those `cmake --install` puts in place, so the package
# and `make install` never differ in what they hold; the package then has
# its programs stripped, its manual pages and changelog compressed, and a
# control file made by dpkg-shlibdeps and dpkg-gencontrol from pkg/control
# and pkg/changelog. It is built as an ordinary user's tree: dpkg-deb gives
# every file to root in the archive, so neither root nor fakeroot is needed.
# With --lintian, lintian then checks it and its errors fail the build.
# Prints the package's path on its last line.
set -euo pipefail

lintian=no
if [ "${1:-}" = "--lintian" ]; then
    lintian=yes
    shift
fi
[ $# -ge 3 ] || { echo "usage: $0 [--lintian] SOURCE TREE OUTDIR [JOBS]" >&2; exit 2; }
src=$(cd "$1" && pwd)
mkdir -p "$2" "$3"
tree=$(cd "$2" && pwd)
out=$(cd "$3" && pwd)
jobs=${4:-$(nproc 2>/dev/null || echo 2)}

for tool in dpkg-deb dpkg-buildflags dpkg-shlibdeps dpkg-gencontrol dpkg-parsechangelog strip gzip; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing: run tools/deps.sh" >&2; exit 1; }
done

# The distribution's build flags (stack protector, fortified functions, a
# read-only relocation table bound at start), as a Debian build gives them;
# the programs are built for /usr, where the package puts them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(cd "$src" && dpkg-buildflags --get CXXFLAGS) $(cd "$src" && dpkg-buildflags --get CPPFLAGS)"
ldflags=$(cd "$src" && dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF -DZOLT_SANITIZE=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$tree" -j "$jobs"

# The version is the project's (CMakeLists.txt); the changelog's newest
# entry must be for it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
logged=$(dpkg-parsechangelog -l "$src/pkg/changelog" -S Version)
if [ "$version" != "$logged" ]; then
    echo "$0: the project's version is $version but pkg/changelog's newest entry is $logged" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
# The files' times in the archive are the changelog entry's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$src/pkg/changelog" -S Timestamp)}
export SOURCE_DATE_EPOCH

# The tree of the package: what the installation puts under /usr.
work="$tree/deb"
root="$work/root"
rm -rf "$work"
mkdir -p "$root"
DESTDIR="$root" cmake --install "$tree" >/dev/null

# Programs stripped as a Debian build strips them; manual pages and the
# changelog compressed without a name or time in the header. The changelog
# of a native package is changelog.gz (Policy 12.7).
programs=("$root"/usr/bin/* "$root"/usr/libexec/zolt/*)
for program in "${programs[@]}"; do
    strip --remove-section=.comment --remove-section=.note "$program"
done
find "$root/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +
gzip -9n "$root/usr/share/doc/zolt/changelog"

# Modes as the package must have them, whatever the umask was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "${programs[@]}"

# The control file. dpkg-shlibdeps and dpkg-gencontrol read debian/control
# and debian/changelog below the directory they run in.
mkdir -p "$work/debian" "$root/DEBIAN"
cp "$src/pkg/control" "$work/debian/control"
cp "$src/pkg/changelog" "$work/debian/changelog"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/substvars "${programs[@]}"
    dpkg-gencontrol -pzolt -v"$version" -Tdebian/substvars -P"$root"
)
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$out/zolt_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
if [ $lintian = yes ]; then
    command -v lintian >/dev/null || { echo "$0: lintian is missing: run tools/deps.sh" >&2; exit 1; }
    echo "lintian $(basename "$deb"):"
    lintian --fail-on error --info --pedantic "$deb"
fi
echo "$deb"
