# Sourced by update-catalogs.sh and check-catalogs.sh: enters the
# repository, makes a scratch folder $work (removed at exit) and extracts the
# messages marked in the sources (translate, translate_plural, message_id;
# texts in Windows-1252) into the template $work/ondara16.pot.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
for tool in xgettext msgmerge msgcmp msgexec msgattrib msgen; do
  if ! command -v "$tool" >/dev/null; then
    if [ -n "${ONDARA16_NO_SKIPS:-}${CI:-}" ]; then
      echo "FAIL: $tool not found: the gettext tools are not installed (Debian: apt-get install gettext)"
      exit 1
    fi
    echo "SKIPPED: $tool not found: the gettext tools are not installed (Debian: apt-get install gettext)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xgettext --files-from=- --from-code=CP1252 --language=C++ --keyword= \
    --keyword=translate --keyword=translate_plural:1,2 --keyword=message_id \
    --no-location --sort-output --package-name=ondara16 -o "$work/ondara16.pot"
