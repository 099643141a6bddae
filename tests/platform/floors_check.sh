#!/bin/bash
# floors_check.sh NM SOURCE_DIR OBJECT:OBJECT:...
#
# The floors of the stand-in: fails when a file includes a header of a room
# it stands below, or when an object of libtzplatform calls a function that
# the object of a file above it defines. An object is named by its room and
# file ("machine/files" for platform/machine/files.cpp). Only strong
# definitions count: an inline function that several objects emit belongs to
# none of them; nor does the table or type information of a class (_ZTV,
# _ZTT, _ZTI, _ZTS), which lies with its first virtual function and which a
# sanitizer's checks read wherever the class is used.
set -euo pipefail
export LC_ALL=C
nm_tool=$1
source_dir=$2
IFS=: read -r -a objects <<<"$3"

# The headers a folder's files may include of platform/: folder, allowed.
include_rules=(
  'platform/machine' '^platform/(base|text|machine)/'
)

# The functions an object may call in the other objects: the objects (an
# extended regular expression over their names), then "only" or "not" and
# the objects whose functions they may or may not call.
call_rules=(
  '^machine/' only '^(base|text|machine)/'
  '^spooler/spooler$' not '^spooler/local_ports$'
  '^user/window$' not '^user/(backend|dialog|propsheet|actions)$'
  '^user/backend$' not '^user/(dialog|propsheet|actions)$'
  '^user/dialog$' not '^user/(propsheet|actions)$'
  '^user/propsheet$' not '^user/actions$'
)

failed=0

for ((i = 0; i < ${#include_rules[@]}; i += 2)); do
  folder=${include_rules[i]}
  allowed=${include_rules[i + 1]}
  while IFS= read -r line; do
    file=${line%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    if [[ $header == platform/* && ! $header =~ $allowed ]]; then
      echo "$file includes $header, which lies above $folder"
      failed=1
    fi
  done < <(cd "$source_dir" && grep -H '^#include "' "$folder"/*.h "$folder"/*.cpp || true)
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for object in "${objects[@]}"; do
  name=${object##*/tzplatform.dir/}
  name=${name#./}
  name=${name%.cpp.o}
  "$nm_tool" --defined-only -g "$object" |
    awk -v n="$name" '$2 ~ /^[TDBR]$/ && $3 !~ /^_ZT[VTIS]/ { print $3, n }' >>"$work/defined"
  "$nm_tool" -u "$object" | awk -v n="$name" '{ print $NF, n }' >>"$work/used"
done
if [[ ! -s $work/defined ]]; then
  echo "no symbols read from the objects"
  exit 1
fi
sort -u "$work/defined" -o "$work/defined"
sort -u "$work/used" -o "$work/used"
# "symbol caller definer" for every call from one object into another.
join "$work/used" "$work/defined" | awk '$2 != $3' >"$work/calls"

names=$(awk '{ print $2 }' "$work/defined" "$work/used" | sort -u)
for ((i = 0; i < ${#call_rules[@]}; i += 3)); do
  callers=${call_rules[i]}
  kind=${call_rules[i + 1]}
  callees=${call_rules[i + 2]}
  # A rule that names no object would check nothing.
  if ! grep -Eq "$callers" <<<"$names"; then
    echo "no object is named by $callers"
    failed=1
  fi
  while read -r symbol caller definer; do
    [[ $caller =~ $callers ]] || continue
    if [[ $definer =~ $callees ]]; then inside=1; else inside=0; fi
    if [[ ($kind == only && $inside == 0) || ($kind == not && $inside == 1) ]]; then
      echo "$caller calls $(c++filt <<<"$symbol"), defined in $definer"
      failed=1
    fi
  done <"$work/calls"
done

exit $failed
