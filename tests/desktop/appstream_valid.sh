#!/bin/sh
# Validates metainfo with appstreamcli (validate for a file, validate-tree for an installed tree) and fails
# on any error or warning but one: url-homepage-missing. Квадрелька has no homepage to name, and AppStream
# 1.0 (Debian 13) warns of every component without one, where 0.16 (Debian 12) says nothing.
# Usage: appstream_valid.sh APPSTREAMCLI validate|validate-tree PATH
set -u
appstreamcli=$1 command=$2 path=$3
report=$("$appstreamcli" "$command" --no-net "$path" 2>&1)
status=$?
printf '%s\n' "$report"
[ $status -eq 0 ] && exit 0

# Each issue is a line of its own, starting with its severity (validate-tree indents it under the file).
accepted='^ *W: [^ ]+:~: url-homepage-missing$'
if [ "$(printf '%s\n' "$report" | grep -cE '^ *[EW]: ')" -eq 1 ] && printf '%s\n' "$report" | grep -qE "$accepted"; then
    echo "accepted: url-homepage-missing, the one warning allowed (the game has no homepage)"
    exit 0
fi
exit 1
