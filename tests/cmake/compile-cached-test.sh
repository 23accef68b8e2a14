#!/bin/sh
# Checks the compiler launcher: a precompiled header gets the checksum ccache reads in its
# place, a failed build of the header leaves no checksum and fails, units that load the header
# are cached and found again, and other units pass through with their exit status.
launcher=$1 ccache=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A cache of its own, whatever the caller set (a cold build may switch caching off).
unset CCACHE_DISABLE CCACHE_READONLY CCACHE_RECACHE
export CCACHE_DIR="$work/cache" CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

printf '#include <vector>\ninline int twice(int x) { return 2 * x; }\n' > pre.h
printf 'int use() { return twice(21); }\n' > use.cpp

"$launcher" "$ccache" "$cxx" -x c++-header pre.h -o pre.h.gch || fail "header did not build"
[ -f pre.h.gch.sum ] || fail "no checksum beside the header"
[ "$(cat pre.h.gch.sum)" = "$("$ccache" --checksum-file pre.h.gch)" ] || fail "checksum is not the header's"
[ ! -e pre.h.gch.sum.tmp ] || fail "temporary checksum left behind"

# A unit that loads the header: a miss, then a hit with the same header.
for round in 1 2; do
  "$launcher" "$ccache" "$cxx" -Winvalid-pch -Werror -include pre.h -c use.cpp -o use.o || fail "unit did not build"
done
hits=$("$ccache" --print-stats | sed -n 's/^direct_cache_hit[[:space:]]*//p')
[ "${hits:-0}" -ge 1 ] || fail "second build of the unit was not found in the cache"

# A header that no longer compiles: the build fails and the old checksum is gone.
printf 'this is not C++\n' > pre.h
if "$launcher" "$ccache" "$cxx" -x c++-header pre.h -o pre.h.gch 2>/dev/null; then
  fail "a broken header was reported as built"
fi
[ ! -e pre.h.gch.sum ] || fail "checksum of the old header left beside a failed build"

# Other units keep the compiler's exit status.
printf 'int broken( {\n' > bad.cpp
if "$launcher" "$ccache" "$cxx" -c bad.cpp -o bad.o 2>/dev/null; then
  fail "a broken unit was reported as built"
fi
echo "compile-cached: all checks passed"
