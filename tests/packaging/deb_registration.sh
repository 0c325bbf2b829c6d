#!/bin/sh
# Runs the package's maintainer scripts against a private unixODBC
# configuration: postinst must register the driver under every expected name,
# prerm must take each registration away again.
#
# Usage: deb_registration.sh <folder of the configured scripts> <odbcinst.ini
#        template> <driver name>...
set -eu
scripts=$1
template=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ODBCSYSINI="$work"
: >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCINI="$work/odbc.ini"
for script in postinst prerm; do
    sed "s|^odbcinst_template=.*|odbcinst_template=\"$template\"|" "$scripts/$script" >"$work/$script"
done

registered_to_us() {
    odbcinst -q -d -n "$1" 2>/dev/null | grep -q '^Driver[[:space:]]*=.*libkelvaraodbc'
}

sh "$work/postinst" configure
for name in "$@"; do
    registered_to_us "$name" || { echo "postinst did not register \"$name\""; exit 1; }
done
sh "$work/prerm" remove
for name in "$@"; do
    if registered_to_us "$name"; then
        echo "prerm left \"$name\" registered"
        exit 1
    fi
done
echo "registered and removed: $*"
