#!/usr/bin/env bash
# Brings po/es.po and po/en.po up to date with the messages of the sources:
# new messages are added (in es.po with the Spanish text itself as its
# translation, in en.po untranslated, to be filled in by hand), messages no
# longer used are dropped. Run after adding or changing a message; then
# translate the new entries of po/en.po (check: scripts/check-catalogs.sh).
. "$(dirname "$0")/catalog-tools.sh"
for language in es en; do
  msgmerge --quiet --no-fuzzy-matching --no-location --sort-output --no-wrap \
    -o "$work/$language.po" "po/$language.po" "$work/ondara16.pot"
  msgattrib --no-obsolete --no-wrap -o "$work/$language.po" "$work/$language.po"
done
msgen --no-wrap -o "$work/es.po" "$work/es.po"
# The dates of the template would change the files at every run.
for language in es en; do
  grep -v '^"POT-Creation-Date: \|^"Report-Msgid-Bugs-To: ' "$work/$language.po" >"po/$language.po"
done
