# Sourced by the scripts that run Windows programs under Wine.
#
# Debian's Wine has no preloader, the small program that elsewhere reserves
# the low address space before anything else is mapped there. The 64-bit
# loader's image is at 0x7d000000, and Linux places its heap anywhere in the
# GiB above it; in one start of several thousand the heap covers 0x7ffe0000,
# where every Windows process has the shared user data, and Wine fails the start
# ("failed to map the shared user data": CreateProcess gives
# ERROR_INTERNAL_ERROR, 1359). Without randomisation the heap follows the
# image at once, far below that page. Wine's own processes are started from
# the Wine process that asks for them, so a personality set once holds for
# every process under it.

# Runs the calling script again with randomisation of the address space off
# (setarch -R), unless it is off already: brackmoor_wine_fixed_layout "$0" "$@".
brackmoor_wine_fixed_layout() {
  local personality
  personality=$(cat /proc/self/personality)
  (( 0x$personality & 0x0040000 )) && return 0  # ADDR_NO_RANDOMIZE
  exec setarch "$(uname -m)" -R "$@"
}
