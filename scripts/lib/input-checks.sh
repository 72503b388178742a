# Checks of the release tools' inputs, sourced by scripts/make-setup,
# scripts/main-job, scripts/check-input and scripts/sign-program, which set
# $tool to their name first. A refusal is one
# line on standard error naming the input and what is wrong, and exit code
# 2; the checks run before anything is built, written or replaced.

# refuse TEXT...: the one line, and the end of the run.
refuse() { echo "$tool: $*" >&2; exit 2; }

# need_value OPTION COUNT [VALUE]: OPTION is followed by a value (COUNT is
# the number of arguments left, OPTION included); another option word is
# not a value.
need_value() {
  if [ "$2" -lt 2 ] || [ -z "$3" ]; then refuse "$1 needs a value"; fi
  case "$3" in --*) refuse "$1 needs a value (found the option $3 instead)" ;; esac
}

# take_option VALUED FLAGS ARGUMENTS...: reads the option at the front of
# ARGUMENTS into $option, its value into $value and the number of words it
# took into $taken. VALUED and FLAGS list the options that take a value
# (as the next word or after "=") and those that take none. An unknown
# option, a missing value and an option given a second time are refused.
options_seen=" "
take_option() {
  local valued=" $1 " flags=" $2 " inline=0
  shift 2
  option=$1 value="" taken=1
  case "$option" in --*=*) value=${option#*=}; option=${option%%=*}; inline=1 ;; esac
  if [[ $valued == *" $option "* ]]; then
    if [ $inline -eq 1 ]; then
      [ -n "$value" ] || refuse "$option needs a value"
    else
      need_value "$option" $# "${2-}"
      value=$2 taken=2
    fi
  elif [[ $flags == *" $option "* ]]; then
    [ $inline -eq 0 ] || refuse "$option takes no value"
  else
    refuse "unknown option $option ($tool --help lists them)"
  fi
  [[ $options_seen != *" $option "* ]] || refuse "$option is given twice"
  options_seen+="$option "
}

# check_file OPTION FILE WHAT: FILE is an existing, non-empty regular file,
# at a path check_path takes.
check_file() {
  check_path "$1" "$2"
  [ -e "$2" ] || refuse "$1 $2: no such file"
  [ ! -d "$2" ] || refuse "$1 $2: is a directory, not $3"
  [ -f "$2" ] || refuse "$1 $2: is not a regular file"
  [ -r "$2" ] || refuse "$1 $2: cannot be read"
  [ -s "$2" ] || refuse "$1 $2: is empty, not $3"
}

# check_package OPTION FILE: FILE is a Windows Installer database: a compound
# file (its 8-byte signature) whose summary information and tables msitools
# can read.
check_package() {
  check_file "$1" "$2" "a Windows Installer package"
  [ "$(head -c 8 -- "$2" | od -An -tx1 | tr -d ' \n')" = d0cf11e0a1b11ae1 ] \
    || refuse "$1 $2: is not a Windows Installer package (no compound-file signature)"
  # msiinfo ends with 0 even when it cannot open the file; what it prints counts.
  local summary
  summary=$(msiinfo suminfo "$2" 2>/dev/null) || summary=""
  if [ -z "$summary" ] || ! msiinfo tables "$2" >/dev/null 2>&1; then
    refuse "$1 $2: is not a Windows Installer package (its summary information or tables cannot be read)"
  fi
}

# package_version OPTION FILE: the ProductVersion row of the package FILE's
# Property table, in $declared as the package writes it and in $declared_four
# padded to the four numbers of a version block (3.1.2 gives 3.1.2.0).
# msitools' SQL export writes one INSERT line per row with every quote,
# backslash, line feed and carriage return of a value escaped, so the row is
# the one line whose key is exactly ProductVersion, and its value ends at
# the line's end: another property's value cannot pass for it.
package_version() {
  local LC_ALL=C file=$2 rows line value="" found=0
  local row="INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('ProductVersion', '"
  case "$file" in -*) file=./$file ;; esac
  rows=$(msiinfo export -s "$file" Property 2>/dev/null) || rows=""
  while IFS= read -r line; do
    case "$line" in "$row"*"')") ;; *) continue ;; esac
    value=${line#"$row"} value=${value%"')"} found=$((found + 1))
  done <<<"$rows"
  [ "$found" -le 1 ] || refuse "$1 $2: its Property table cannot be read (ProductVersion is there twice)"
  [ "$found" -eq 1 ] || refuse "$1 $2: declares no ProductVersion (give the version)"
  # As exported: an escaped line break shows as \n; a tab is shown so too.
  declared=${value//$'\t'/\\t}
  four_numbers "$value" \
    || refuse "$1 $2: its ProductVersion \"$declared\" is not one to four numbers of 0 to 65535 (give the version)"
  declared_four=$four
}

# signing_password: the certificate's password, in $password: the value of
# BRACKMOOR_SIGN_PASSWORD without one byte-order mark at its start and
# without the line breaks (CR, LF) at its end. osslsigncode reads a
# password so; the check reads it the same way, so a password that opens
# the certificate here also signs with it (a secret stored with a trailing
# line break, or saved by an editor with a byte-order mark, works).
signing_password() {
  local LC_ALL=C
  password=${BRACKMOOR_SIGN_PASSWORD#$'\xef\xbb\xbf'}
  while [[ $password == *[$'\r\n'] ]]; do password=${password%?}; done
}

# check_certificate OPTION FILE: the PKCS#12 file FILE opens with the password
# in BRACKMOOR_SIGN_PASSWORD (read by signing_password) and holds a
# certificate and its private key.
check_certificate() {
  check_file "$1" "$2" "a certificate"
  [ -n "${BRACKMOOR_SIGN_PASSWORD+set}" ] \
    || refuse "$1 $2: BRACKMOOR_SIGN_PASSWORD is not set (it holds the certificate's password)"
  local contents password
  signing_password
  # openssl reads the password from the environment, never from its command line.
  contents=$(BRACKMOOR_SIGN_PASSWORD=$password openssl pkcs12 -in "$2" -passin env:BRACKMOOR_SIGN_PASSWORD -nodes 2>/dev/null) \
    || contents=$(BRACKMOOR_SIGN_PASSWORD=$password openssl pkcs12 -legacy -in "$2" -passin env:BRACKMOOR_SIGN_PASSWORD \
                    -nodes 2>/dev/null) \
    || refuse "$1 $2: does not open with the password in BRACKMOOR_SIGN_PASSWORD (or is not a PKCS#12 file)"
  case "$contents" in *"PRIVATE KEY-----"*) ;; *) refuse "$1 $2: holds no private key" ;; esac
  case "$contents" in *"BEGIN CERTIFICATE-----"*) ;; *) refuse "$1 $2: holds no certificate" ;; esac
}

# check_runtime OPTION DIR: DIR is a Windows Java runtime directory.
check_runtime() {
  check_path "$1" "$2"
  [ -e "$2" ] || refuse "$1 $2: no such directory"
  [ -d "$2" ] || refuse "$1 $2: is not a directory"
  local dir
  dir=$(cd "$2" && pwd)
  # What the launcher looks for in a Java home (Windows ignores letter case).
  if [ -z "$(find "$dir" -maxdepth 3 -type f \( -ipath "$dir/bin/server/jvm.dll" -o -ipath "$dir/bin/client/jvm.dll" \
               -o -ipath "$dir/bin/java.exe" -o -ipath "$dir/bin/javaw.exe" \) -print -quit)" ]; then
    refuse "$1 $2: is not a Windows Java runtime (no bin\\server\\jvm.dll, bin\\client\\jvm.dll," \
           "bin\\java.exe or bin\\javaw.exe)"
  fi
}

# check_output OPTION FILE: FILE can be written: it is not a directory, and
# its directory exists or can be made.
check_output() {
  check_printable "$1" "$2" path
  case "$2" in */) refuse "$1 $2: names a directory; give the program's file name" ;; esac
  [ ! -d "$2" ] || refuse "$1 $2: is a directory; give the program's file name"
  [ ! -e "$2" ] || [ -f "$2" ] || refuse "$1 $2: exists and is not a regular file"
  local dir
  dir=$(dirname -- "$2")
  while [ ! -e "$dir" ]; do dir=$(dirname -- "$dir"); done
  [ -d "$dir" ] || refuse "$1 $2: its directory cannot be made ($dir is not a directory)"
  [ -w "$dir" ] && [ -x "$dir" ] || refuse "$1 $2: cannot write in $dir"
}

# four_numbers TEXT: TEXT is one to four decimal numbers of 0 to 65535
# separated by dots, padded with zeros to the four of a version block in
# $four ("0" gives 0.0.0.0, "007.1" gives 7.1.0.0); otherwise false, with
# what is wrong in $why. This is the version block's rule, which both the
# package's ProductVersion and a given version must meet; Windows
# Installer's own is narrower (major.minor.build, at most 255.255.65535, a
# fourth number ignored), and a package outside it is its maker's concern.
four_numbers() {
  local LC_ALL=C number numbers=()
  four="" why=""
  if ! [[ $1 =~ ^[0-9]+(\.[0-9]+){0,3}$ ]]; then
    why="give one to four numbers separated by dots, such as 2.4.1.7"
    return 1
  fi
  IFS=. read -ra numbers <<<"$1"
  for number in "${numbers[@]}"; do
    number=${number#"${number%%[!0]*}"}
    if [ "${#number}" -gt 5 ] || [ "${number:-0}" -gt 65535 ]; then
      why="each number is at most 65535"
      return 1
    fi
  done
  while [ ${#numbers[@]} -lt 4 ]; do numbers+=(0); done
  for number in 0 1 2 3; do numbers[number]=$((10#${numbers[number]})); done
  local IFS=.
  four="${numbers[*]}"
}

# check_version OPTION TEXT: TEXT is a version four_numbers takes; its four
# numbers in $four.
check_version() {
  four_numbers "$2" || refuse "$1 $(shown "$2"): $why"
}

# shown TEXT: TEXT as a refusal shows it, on one line: as it is, or quoted
# as the shell writes it ($'a\nb') when it holds a control character.
shown() {
  local LC_ALL=C
  if [[ $1 == *[[:cntrl:]]* ]]; then printf '%q' "$1"; else printf '%s' "$1"; fi
}

# check_printable OPTION TEXT WHAT: TEXT, a WHAT, holds no control
# character: a line break or a tab would end or split a line of the build
# files it is written into.
check_printable() {
  local LC_ALL=C
  [[ $2 != *[[:cntrl:]]* ]] || refuse "$1 $(shown "$2"): a $3 with a control character (such as a line break) is not taken"
}

# check_path OPTION PATH: a path that can be handed to CMake: no control
# character, and none of ";", "\" and "$", which CMake reads as a list
# separator, a folder separator and a variable (a "$(" even in the build
# files it writes).
check_path() {
  check_printable "$1" "$2" path
  [[ $2 != *[\;\\\$]* ]] || refuse "$1 $2: a path with \";\", \"\\\" or \"\$\" is not taken (CMake gives them meanings of its own)"
}

# check_kind OPTION TEXT: TEXT is a payload kind: 1 to 32 letters, digits,
# "-", "_" and ".", and not one that setup would install as a Windows
# Installer package without being "msi": setup compares only the first
# three letters with "msi", ignoring case ("MSI-beta" and "msix" would be
# installed).
check_kind() {
  local LC_ALL=C
  [[ $2 =~ ^[A-Za-z0-9._-]{1,32}$ ]] \
    || refuse "$1 $(shown "$2"): give a kind of 1 to 32 letters, digits, \"-\", \"_\" and \".\" (such as msi)"
  if [ "$2" != msi ] && [[ ${2:0:3} == [Mm][Ss][Ii] ]]; then
    refuse "$1 $2: setup would install it as a Windows Installer package (it reads the first three letters, in any case); give msi"
  fi
}

# check_url OPTION TEXT: an http or https URL, http(s)://host[:port][/path],
# of printable characters: a host name or an address (an IPv6 one in
# brackets), a port of 1 to 65535, a path without blanks.
check_url() {
  local LC_ALL=C
  local url='^https?://([A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_])?|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?(/[!-~]*)?$'
  check_printable "$1" "$2" URL
  local port=1
  if [[ $2 =~ $url ]]; then port=$((10#${BASH_REMATCH[4]:-1})); else port=0; fi
  [ "$port" -ge 1 ] && [ "$port" -le 65535 ] \
    || refuse "$1 $2: give the time-stamping server's http:// or https:// URL (http://host[:port][/path], printable characters)"
}

# absolute PATH: PATH with its directory made absolute (the file need not exist).
absolute() { echo "$(cd "$(dirname -- "$1")" && pwd)/$(basename -- "$1")"; }
