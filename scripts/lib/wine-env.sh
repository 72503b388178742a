# Sourced by the Wine scripts: the project's own Wine prefix and settings.
# Never the user's default prefix.
brackmoor_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$brackmoor_root/scripts/lib/wine-warm-up.sh"
source "$brackmoor_root/scripts/lib/wine-layout.sh"
export WINEPREFIX="${BRACKMOOR_WINEPREFIX:-$brackmoor_root/build/wine/prefix}"
# The template the prefix is copied from; a further session's prefix (below)
# is a copy of the same one.
brackmoor_wine_template="$(dirname "$WINEPREFIX")/template"
# A test that ctest gave one of wine-session's further sessions (ctest names
# it in CTEST_RESOURCE_GROUP_0_WINE_SESSION as "id:N,slots:1") runs in that
# session's prefix and on its display.
if [ -n "${BRACKMOOR_WINE_SESSIONS:-}" ] && [[ ${CTEST_RESOURCE_GROUP_0_WINE_SESSION:-} =~ ^id:([0-9]+), ]]; then
  WINEPREFIX="$BRACKMOOR_WINE_SESSIONS/${BASH_REMATCH[1]}/prefix"
  DISPLAY=$(cat "$BRACKMOOR_WINE_SESSIONS/${BASH_REMATCH[1]}/display")
  export DISPLAY
fi
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No offers to install Mono or Gecko.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Makes sure the prefix exists. A new one is copied from a template made
# once with wineboot (about 10 s); `fresh` replaces an existing prefix too.
brackmoor_wine_prefix() {
  local fresh=${1:-}
  if [ ! -f "$brackmoor_wine_template/system.reg" ]; then
    echo "wine: creating the template prefix (once)" >&2
    rm -rf "$brackmoor_wine_template"
    mkdir -p "$(dirname "$brackmoor_wine_template")"
    WINEPREFIX="$brackmoor_wine_template" wineboot --init </dev/null >/dev/null 2>&1
    WINEPREFIX="$brackmoor_wine_template" wineserver -w
    [ -f "$brackmoor_wine_template/system.reg" ] || { echo "wine: wineboot failed" >&2; return 1; }
  fi
  if [ "$fresh" = fresh ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A wineserver still serving the old prefix (it lingers after its last
    # program) would write into it while it is removed.
    if [ -d "$WINEPREFIX" ]; then
      WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
      WINEPREFIX="$WINEPREFIX" wineserver -w >/dev/null 2>&1 || true
    fi
    rm -rf "$WINEPREFIX"
    cp -a "$brackmoor_wine_template" "$WINEPREFIX"
  fi
}
