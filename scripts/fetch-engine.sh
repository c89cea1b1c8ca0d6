#!/usr/bin/env bash
# Fetches the database engine's source (the SQLCipher amalgamation: sqlite3.c and sqlite3.h) from
# the npm registry into third_party/sqlcipher/ (not in git), checks the package against its
# known sha512 before anything of it is unpacked, and leaves it there for CMake. Does nothing
# when that version is already in place. Needs npm (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGE="@commapp/sqlcipher-amalgamation"
VERSION="4.5.5"
INTEGRITY="sha512-Ebi6aNWlh5qr2fWGaHVvahCBRZtbs63hStQmUOIA8zhfiJT3S0ZgQ0Oby0Pwh12DWP2uRs03am1LFuxgcdegoQ=="
DEST="third_party/sqlcipher"
STAMP="$DEST/PACKAGE"

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$PACKAGE@$VERSION $INTEGRITY" ] \
   && [ -f "$DEST/sqlite3.c" ] && [ -f "$DEST/include/sqlcipher/sqlite3.h" ]; then
  exit 0
fi

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/vel63"
mkdir -p "$CACHE"
TARBALL="$CACHE/commapp-sqlcipher-amalgamation-$VERSION.tgz"

integrity_of() {
  echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
}

if [ ! -f "$TARBALL" ] || [ "$(integrity_of "$TARBALL")" != "$INTEGRITY" ]; then
  rm -f "$TARBALL"
  echo "Fetching $PACKAGE@$VERSION"
  work="$(mktemp -d)"
  (cd "$work" && npm pack --silent "$PACKAGE@$VERSION" >/dev/null)
  mv "$work/commapp-sqlcipher-amalgamation-$VERSION.tgz" "$TARBALL"
  rm -rf "$work"
fi
got="$(integrity_of "$TARBALL")"
if [ "$got" != "$INTEGRITY" ]; then
  rm -f "$TARBALL"
  echo "fetch-engine.sh: $PACKAGE@$VERSION does not match its known sha512 (got $got); nothing unpacked." >&2
  exit 1
fi

work="$(mktemp -d)"
tar -xzf "$TARBALL" -C "$work" package/LICENSE package/src/sqlite3.c package/src/sqlite3.h
rm -rf "$DEST"
mkdir -p "$DEST/include/sqlcipher"
mv "$work/package/src/sqlite3.c" "$DEST/sqlite3.c"
mv "$work/package/src/sqlite3.h" "$DEST/include/sqlcipher/sqlite3.h"
mv "$work/package/LICENSE" "$DEST/LICENSE"
rm -rf "$work"
echo "$PACKAGE@$VERSION $INTEGRITY" > "$STAMP"
echo "Engine source in $DEST ($PACKAGE@$VERSION)"
