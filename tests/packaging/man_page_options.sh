#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an option that PROGRAM's --help names is missing from its man
# page, or when the page does not render cleanly.
#
#   man_page_options.sh PATH/TO/PROGRAM PATH/TO/PAGE.1
set -uo pipefail
program="${1:?usage: $0 PROGRAM PAGE}"
page="${2:?usage: $0 PROGRAM PAGE}"

help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)" || {
    echo "FAIL: $program --help failed" >&2
    exit 1
}
# Rendered as a reader sees it, with troff's warnings turned on.
rendered="$(MANWIDTH=200 man --warnings -l -P cat "$page" 2>"$page.warnings" | col -b)"
status=0
if [[ -s "$page.warnings" ]]; then
    echo "FAIL: $page renders with warnings:" >&2
    cat "$page.warnings" >&2
    status=1
fi
mapfile -t options < <(grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' <<<"$help" |
                       sed -E 's/^[ ,]//' | sort -u)
if ((${#options[@]} < 2)); then
    echo "FAIL: found no options in $program --help" >&2
    exit 1
fi
for option in "${options[@]}"; do
    if ! grep -qE -- "(^|[^a-zA-Z0-9-])${option}([^a-zA-Z0-9-]|$)" <<<"$rendered"; then
        echo "FAIL: $page does not mention $option" >&2
        status=1
    fi
done
exit "$status"
