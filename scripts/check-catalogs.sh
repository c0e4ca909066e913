#!/usr/bin/env bash
# Checks the message catalogs against the sources: every marked message is
# in po/es.po and po/en.po with a translation, and every Spanish
# translation is the message itself. Exit status 1 names what is missing
# (scripts/update-catalogs.sh adds it).
. "$(dirname "$0")/catalog-tools.sh"
status=0
for language in es en; do
  msgcmp "po/$language.po" "$work/ondara16.pot" || status=1
done
# Each Spanish translation (each plural form) must be its message id.
# shellcheck disable=SC2016
msgexec -i po/es.po sh -c '
  [ -z "$MSGEXEC_MSGID" ] && exit 0
  expected=$MSGEXEC_MSGID
  [ "${MSGEXEC_PLURAL_FORM:-0}" = 1 ] && expected=$MSGEXEC_MSGID_PLURAL
  actual=$(cat; echo x)
  [ "${expected}x" = "$actual" ] && exit 0
  echo "po/es.po: the translation of \"$MSGEXEC_MSGID\" differs from it" >&2
  exit 1' >/dev/null || status=1
exit $status
