# Sourced by the scripts that run Windows programs under Wine.
# Wine's services start with the first program of a wineserver and keep the
# output it was given open for as long as they live: a program that does
# nothing starts them on /dev/null, so no caller's pipe stays open, and the
# programs after it do not pay for their start.
brackmoor_wine_warm_up() {
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
