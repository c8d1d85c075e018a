# SPDX-License-Identifier: MIT
# What the figure scripts share: the table that a document shows between
# its lines "<!-- figures:NAME -->" and "<!-- /figures -->". Sourced.

# The table that DOC shows for NAME.
shown_table() { # shown_table DOC NAME
  awk -v mark="<!-- figures:$2 -->" '$0 == mark { inside = 1; next }
    inside && /^<!-- \/figures -->$/ { exit }
    inside { print }' "$1"
}

# DOC's table for NAME replaced by standard input.
replace_table() { # replace_table DOC NAME
  cat > "$1.table"
  awk -v mark="<!-- figures:$2 -->" -v table="$1.table" '
    $0 == mark { print; while ((getline line < table) > 0) print line; skipping = 1; next }
    /^<!-- \/figures -->$/ { skipping = 0 }
    !skipping { print }' "$1" > "$1.new"
  rm "$1.table"
  mv "$1.new" "$1"
}

# Whether DOC's table for NAME is standard input; SCRIPT's update makes it so.
table_shown() { # table_shown DOC NAME SCRIPT
  diff <(cat) <(shown_table "$1" "$2") ||
    { echo "${1#"$root/"} does not show the table of its data: run ${3#"$root/"} update"; return 1; }
}
